#include "QorPixels/Tracing.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <unordered_set>

namespace QorPixels {

namespace {

int64_t pairKey(int64_t a, int64_t b) { return a * (int64_t(1) << 32) + b; }

}  // namespace

Trace trace(const BlobSplit& split, const Mask& mask, const Mask& lines) {
  const int W = mask.width();
  const int H = mask.height();
  Trace out;

  std::vector<size_t> order(split.nodes.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return split.nodes[a].area > split.nodes[b].area; });
  const auto dot = [&](size_t v) -> const Blob& { return split.nodes[order[v]]; };
  const size_t kept = std::min(order.size(), size_t(kMaxTracedNodes));
  for (size_t v = 0; v < kept; ++v) {
    const Blob& b = dot(v);
    out.nodes.push_back({roundTo(b.cx / W, 3), roundTo(b.cy / H, 3),
                         roundTo((std::sqrt(b.area / std::numbers::pi) + 1) / H, 4), std::nullopt});
  }

  const Mask strokes = lines.strokeMask(split.nodes);
  std::vector<int32_t> owner(size_t(W) * size_t(H), -1);
  // Later (smaller) dots own shared pixels; only the walked dots keep
  // their disc lists.
  std::vector<std::vector<int32_t>> discs(kept);
  for (size_t v = 0; v < order.size(); ++v) {
    std::vector<int32_t> disc = discPixels(dot(v), 3.5, W, H);
    for (const int32_t p : disc) owner[size_t(p)] = int32_t(v);
    if (v < kept) discs[v] = std::move(disc);
  }

  std::unordered_set<int64_t> pairs;
  std::vector<int64_t> degree(kept, 0);
  for (size_t v = 0; v < kept; ++v) {
    for (const int32_t e : strokes.walk(int32_t(v), discs[v], owner, kWalkLimit)) {
      if (size_t(e) >= kept || size_t(e) == v) continue;
      const int64_t a = std::min<int64_t>(int64_t(v), e);
      const int64_t b = std::max<int64_t>(int64_t(v), e);
      if (!pairs.insert(pairKey(a, b)).second) continue;
      out.edges.push_back({a, b, std::nullopt});
      ++degree[size_t(a)];
      ++degree[size_t(b)];
    }
  }
  out.walkedEdges = int64_t(out.edges.size());

  int64_t inferred = 0;
  for (size_t j = 1; j < kept; ++j) {
    if (degree[j] != 0) continue;
    const Blob& small = dot(j);
    std::optional<size_t> nearest;
    double nearestD2 = 0;
    for (size_t k = 0; k < kept; ++k) {
      if (k == j || !(dot(k).area >= 2.25 * small.area)) continue;
      const double dx = dot(k).cx - small.cx;
      const double dy = dot(k).cy - small.cy;
      const double d2 = dx * dx + dy * dy;
      if (!nearest || d2 < nearestD2) {
        nearest = k;
        nearestD2 = d2;
      }
    }
    if (!nearest) continue;
    const int64_t a = int64_t(std::min(j, *nearest));
    const int64_t b = int64_t(std::max(j, *nearest));
    if (!pairs.insert(pairKey(a, b)).second) continue;
    out.edges.push_back({a, b, true});
    ++inferred;
  }

  std::vector<double> thickness;
  for (const Blob& s : split.strokes) thickness.push_back(s.thickness());
  std::sort(thickness.begin(), thickness.end());
  out.strokeWidth = thickness.empty() ? 0 : roundTo(thickness[thickness.size() / 2] / H, 4);

  out.totalNodes = int64_t(split.nodes.size());
  out.totalStrokes = int64_t(split.strokes.size());
  out.isLineArt = mask.coverage() < 0.25 && split.nodes.size() + split.strokes.size() > 2;
  out.edgesInferred = out.walkedEdges < inferred;
  return out;
}

}  // namespace QorPixels
