#include "QorPixels/Mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace QorPixels {

namespace {

// The first index at or after `from` whose byte is non-zero, or `size`.
size_t nextSet(const uint8_t* bytes, size_t from, size_t size) {
  size_t i = from;
  while (i < size && (i & 7) != 0) {
    if (bytes[i]) return i;
    ++i;
  }
  while (i + 8 <= size) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != 0) break;
    i += 8;
  }
  while (i < size && !bytes[i]) ++i;
  return i;
}

Box fractionBox(int minX, int minY, int maxX, int maxY, int width, int height) {
  return {roundTo(double(minX) / width, 3), roundTo(double(minY) / height, 3),
          roundTo(double(maxX - minX + 1) / width, 3),
          roundTo(double(maxY - minY + 1) / height, 3)};
}

// A set of pixel indices (all ≥ 0) with open addressing: a walk's visited
// pixels without a frame-sized array per walk.
class IndexSet {
 public:
  explicit IndexSet(size_t expected) {
    size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, -1);
  }
  bool contains(int32_t key) const {
    for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return true;
      if (slots_[i] < 0) return false;
    }
  }
  void insert(int32_t key) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = slot(key);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == key) return;
      if (slots_[i] < 0) {
        slots_[i] = key;
        ++size_;
        return;
      }
    }
  }

 private:
  size_t slot(int32_t key) const {
    return size_t((uint32_t(key) * 0x9E3779B1u) >> 7) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<int32_t> old;
    old.swap(slots_);
    slots_.assign(old.size() * 2, -1);
    size_ = 0;
    for (const int32_t key : old)
      if (key >= 0) insert(key);
  }

  std::vector<int32_t> slots_;
  size_t size_ = 0;
};

}  // namespace

Mask::Mask(int width, int height, double coverage)
    : bits(size_t(std::max(width, 0)) * size_t(std::max(height, 0)), 0),
      width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      coverage_(coverage) {}

std::vector<Blob> Mask::components(int minArea) const {
  // Row runs joined by union-find: each run of set pixels joins the runs of
  // the row above that it touches, diagonals included, always under the
  // earlier run, so a component's root is the run of its first pixel in
  // scan order. No recursion and no per-pixel stack, so a component as large
  // as the frame costs what any other does.
  std::vector<Blob> out;
  const int W = width_;
  const int H = height_;
  if (W == 0 || H == 0 || size_t(W) * size_t(H) > size_t(INT32_MAX)) return out;
  struct Run {
    int y;
    int x0;
    int x1;  // inclusive
  };
  std::vector<Run> runs;
  std::vector<int32_t> parent;
  const auto find = [&](int32_t i) {
    while (parent[size_t(i)] != i) {
      parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
      i = parent[size_t(i)];
    }
    return i;
  };
  size_t previousBegin = 0;
  size_t previousEnd = 0;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = bits.data() + size_t(y) * size_t(W);
    const size_t begin = runs.size();
    size_t x = nextSet(row, 0, size_t(W));
    while (x < size_t(W)) {
      size_t end = x;
      while (end < size_t(W) && row[end]) ++end;
      runs.push_back({y, int(x), int(end) - 1});
      parent.push_back(int32_t(runs.size() - 1));
      x = end < size_t(W) ? nextSet(row, end, size_t(W)) : size_t(W);
    }
    // Join with the runs above that overlap [x0 − 1, x1 + 1].
    size_t above = previousBegin;
    for (size_t r = begin; r < runs.size(); ++r) {
      while (above < previousEnd && runs[above].x1 < runs[r].x0 - 1) ++above;
      for (size_t a = above; a < previousEnd && runs[a].x0 <= runs[r].x1 + 1; ++a) {
        const int32_t ra = find(int32_t(a));
        const int32_t rr = find(int32_t(r));
        if (ra < rr)
          parent[size_t(rr)] = ra;
        else if (rr < ra)
          parent[size_t(ra)] = rr;
      }
    }
    previousBegin = begin;
    previousEnd = runs.size();
  }

  // Components numbered in the order of their first runs.
  std::vector<int32_t> component(runs.size(), -1);
  struct Tally {
    int64_t area = 0;
    int64_t sumX = 0;
    int64_t sumY = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
  };
  std::vector<Tally> tallies;
  for (size_t r = 0; r < runs.size(); ++r) {
    const int32_t root = find(int32_t(r));
    if (root == int32_t(r)) {
      component[r] = int32_t(tallies.size());
      tallies.push_back({0, 0, 0, runs[r].x0, runs[r].y, runs[r].x1, runs[r].y});
    } else {
      component[r] = component[size_t(root)];
    }
    Tally& t = tallies[size_t(component[r])];
    const Run& run = runs[r];
    const int64_t length = run.x1 - run.x0 + 1;
    t.area += length;
    t.sumX += (int64_t(run.x0) + run.x1) * length / 2;
    t.sumY += int64_t(run.y) * length;
    t.minX = std::min(t.minX, run.x0);
    t.maxX = std::max(t.maxX, run.x1);
    t.maxY = run.y;
  }
  std::vector<int32_t> kept(tallies.size(), -1);
  for (size_t c = 0; c < tallies.size(); ++c) {
    const Tally& t = tallies[c];
    if (t.area < int64_t(minArea)) continue;
    kept[c] = int32_t(out.size());
    Blob blob;
    blob.area = double(t.area);
    blob.minX = t.minX;
    blob.minY = t.minY;
    blob.maxX = t.maxX;
    blob.maxY = t.maxY;
    blob.cx = double(t.sumX) / double(t.area);
    blob.cy = double(t.sumY) / double(t.area);
    blob.pixels.reserve(size_t(t.area));
    out.push_back(std::move(blob));
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    const int32_t k = kept[size_t(component[r])];
    if (k < 0) continue;
    std::vector<int32_t>& pixels = out[size_t(k)].pixels;
    const int32_t base = runs[r].y * W;
    for (int xx = runs[r].x0; xx <= runs[r].x1; ++xx) pixels.push_back(base + xx);
  }
  return out;
}

Mask Mask::eroded() const {
  Mask out(width_, height_, coverage_);
  const int W = width_;
  const uint8_t* b = bits.data();
  uint8_t* r = out.bits.data();
  for (int y = 1; y + 1 < height_; ++y) {
    const size_t row = size_t(y) * size_t(W);
    for (int x = 1; x + 1 < W; ++x) {
      const size_t i = row + size_t(x);
      r[i] = b[i] & b[i - 1] & b[i + 1] & b[i - W] & b[i + W];
    }
  }
  return out;
}

Mask Mask::dilated() const {
  Mask out(width_, height_, coverage_);
  const int W = width_;
  const int H = height_;
  if (W == 0 || H == 0) return out;
  // Horizontal 3-wide OR of a row, then each output row is the OR of the
  // horizontal rows above, at and below it.
  std::vector<uint8_t> rows[3] = {std::vector<uint8_t>(size_t(W)), std::vector<uint8_t>(size_t(W)),
                                  std::vector<uint8_t>(size_t(W))};
  const auto horizontal = [&](int y, std::vector<uint8_t>& dst) {
    const uint8_t* s = bits.data() + size_t(y) * size_t(W);
    for (int x = 0; x < W; ++x) {
      uint8_t v = s[x];
      if (x > 0) v |= s[x - 1];
      if (x + 1 < W) v |= s[x + 1];
      dst[size_t(x)] = v;
    }
  };
  horizontal(0, rows[1]);
  if (H > 1) horizontal(1, rows[2]);
  for (int y = 0; y < H; ++y) {
    uint8_t* d = out.bits.data() + size_t(y) * size_t(W);
    const uint8_t* above = y > 0 ? rows[0].data() : nullptr;
    const uint8_t* here = rows[1].data();
    const uint8_t* below = y + 1 < H ? rows[2].data() : nullptr;
    for (int x = 0; x < W; ++x) {
      uint8_t v = here[x];
      if (above) v |= above[x];
      if (below) v |= below[x];
      d[x] = v;
    }
    std::swap(rows[0], rows[1]);
    std::swap(rows[1], rows[2]);
    if (y + 2 < H) horizontal(y + 2, rows[2]);
  }
  return out;
}

std::vector<int32_t> discPixels(const Blob& blob, double extra, int width, int height) {
  std::vector<int32_t> out;
  const int R = int(std::ceil(std::sqrt(blob.area / std::numbers::pi) + extra));
  const int cx = int(std::floor(blob.cx));
  const int cy = int(std::floor(blob.cy));
  const int64_t r2 = int64_t(R) * R;
  for (int y = std::max(0, cy - R); y <= std::min(height - 1, cy + R); ++y) {
    const int64_t dy = y - cy;
    for (int x = std::max(0, cx - R); x <= std::min(width - 1, cx + R); ++x) {
      const int64_t dx = x - cx;
      if (dx * dx + dy * dy <= r2) out.push_back(y * width + x);
    }
  }
  return out;
}

BlobSplit Mask::blobs() const {
  BlobSplit split;
  for (Blob& c : eroded().components(8)) {
    const double w = c.boxW();
    const double h = c.boxH();
    if (c.fill() > 0.45 && w / h < 2.2 && h / w < 2.2) split.nodes.push_back(std::move(c));
  }
  Mask rest = *this;
  for (const Blob& node : split.nodes)
    for (const int32_t p : discPixels(node, 2.5, width_, height_)) rest.bits[size_t(p)] = 0;
  for (Blob& c : rest.components(6))
    if (std::max(c.boxW(), c.boxH()) >= 6) split.strokes.push_back(std::move(c));
  return split;
}

Box Mask::contentBox() const {
  const int W = width_;
  const int H = height_;
  if (W == 0 || H == 0) return Box::empty();
  int minX = W, minY = H, maxX = -1, maxY = -1;
  for (int y = 0; y < H; ++y) {
    const uint8_t* row = bits.data() + size_t(y) * size_t(W);
    int first = -1;
    for (int x = 0; x < W; ++x)
      if (row[x]) {
        first = x;
        break;
      }
    if (first < 0) continue;
    int last = W - 1;
    while (!row[last]) --last;
    minY = std::min(minY, y);
    maxY = y;
    minX = std::min(minX, first);
    maxX = std::max(maxX, last);
  }
  if (maxY < 0) return Box::empty();
  return fractionBox(minX, minY, maxX, maxY, W, H);
}

std::optional<Box> Mask::changedBox(const Mask& since) const {
  const int W = width_;
  const int H = height_;
  if (W != since.width_ || H != since.height_ || W == 0 || H == 0) return std::nullopt;
  int minX = W, minY = H, maxX = -1, maxY = -1;
  for (int y = 0; y < H; ++y) {
    const size_t row = size_t(y) * size_t(W);
    for (int x = 0; x < W; ++x) {
      if (bits[row + size_t(x)] == since.bits[row + size_t(x)]) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = y;
    }
  }
  if (maxY < 0) return std::nullopt;
  return fractionBox(minX, minY, maxX, maxY, W, H);
}

bool Mask::inked(int nearX, int y) const {
  int count = 0;
  for (int yy = y - 1; yy <= y + 1; ++yy) {
    if (yy < 0 || yy >= height_) continue;
    for (int xx = nearX - 1; xx <= nearX + 1; ++xx)
      if (xx >= 0 && xx < width_ && at(xx, yy)) ++count;
  }
  return count >= 3;
}

std::optional<Box> Mask::tighten(const Box& box, double pad, bool fillLike, int lines) const {
  const int W = width_;
  const int H = height_;
  if (W == 0 || H == 0) return std::nullopt;
  for (const double v : {box.x, box.y, box.w, box.h, pad})
    if (!std::isfinite(v)) return std::nullopt;
  // Truncation toward zero of a product held far inside int's range (the
  // window is clamped to the frame right after).
  const auto trunc = [](double v) { return int64_t(std::trunc(std::clamp(v, -4.0e9, 4.0e9))); };
  const int64_t x0 = std::max<int64_t>(0, trunc((box.x - pad) * W));
  const int64_t x1 = std::min<int64_t>(W - 1, trunc((box.x + box.w + pad) * W));
  const int64_t y0 = std::max<int64_t>(0, trunc((box.y - pad) * H));
  const int64_t y1 = std::min<int64_t>(H - 1, trunc((box.y + box.h + pad) * H));
  if (x0 >= x1 || y0 >= y1) return std::nullopt;

  struct Band {
    int64_t top;
    int64_t bottom;
    int64_t mass;
  };
  std::vector<Band> bands;
  std::optional<Band> open;  // bottom holds the last qualifying row
  const int64_t tr = std::max<int64_t>(2, (x1 - x0) / 60);
  for (int64_t y = y0; y <= y1; ++y) {
    const uint8_t* row = bits.data() + size_t(y) * size_t(W);
    int64_t count = 0;
    for (int64_t x = x0; x <= x1; ++x) count += row[x];
    const int64_t r = y - y0;
    if (count >= tr) {
      if (!open)
        open = Band{r, r, count};
      else {
        open->bottom = r;
        open->mass += count;
      }
    } else if (open) {
      const int64_t gap = r - open->bottom;
      const int64_t height = open->bottom - open->top + 1;
      const bool stays = height >= 6 ? gap <= height / 3 : gap < 3;
      if (!stays) {
        bands.push_back(*open);
        open.reset();
      }
    }
  }
  if (open) bands.push_back(*open);
  if (bands.empty()) return std::nullopt;

  const int64_t bandCount = int64_t(bands.size());
  const bool useAll =
      fillLike || (lines < 1 && bandCount == 1) || (lines >= 1 && lines >= bandCount);
  if (!useAll) {
    std::stable_sort(bands.begin(), bands.end(),
                     [](const Band& a, const Band& b) { return a.mass > b.mass; });
    bands.resize(size_t(std::max(1, lines)));
  }
  int64_t top = bands.front().top;
  int64_t bottom = bands.front().bottom;
  for (const Band& band : bands) {
    top = std::min(top, band.top);
    bottom = std::max(bottom, band.bottom);
  }

  const int64_t tc = std::max<int64_t>(1, (bottom - top) / 60);
  int64_t left = -1;
  int64_t right = -1;
  for (int64_t x = x0; x <= x1; ++x) {
    int64_t count = 0;
    for (int64_t y = y0 + top; y <= y0 + bottom; ++y) count += bits[size_t(y) * size_t(W) + x];
    if (count < tc) continue;
    if (left < 0) left = x - x0;
    right = x - x0;
  }
  if (left < 0 || top >= bottom || left >= right) return std::nullopt;

  const double nx = double(x0 + left) / W;
  const double ny = double(y0 + top) / H;
  const double nw = double(right - left + 1) / W;
  const double nh = double(bottom - top + 1) / H;
  if (!fillLike && nw * nh < 0.04 * box.w * box.h) return std::nullopt;
  return Box{roundTo(nx, 3), roundTo(ny, 3), roundTo(nw, 3), roundTo(nh, 3)};
}

Mask Mask::strokeMask(const std::vector<Blob>& excluding) const {
  Mask out = dilated();
  for (const Blob& blob : excluding)
    for (const int32_t p : discPixels(blob, 2.5, width_, height_)) out.bits[size_t(p)] = 0;
  return out;
}

std::vector<int32_t> Mask::walk(int32_t from, const std::vector<int32_t>& disc,
                                const std::vector<int32_t>& owner, int limit) const {
  std::vector<int32_t> reached;
  if (disc.empty() || limit <= 0) return reached;
  const int W = width_;
  const int H = height_;
  IndexSet visited(disc.size() + size_t(std::min(limit, 1 << 20)));
  for (const int32_t p : disc) visited.insert(p);
  std::vector<int32_t> queue(disc.begin(), disc.end());
  int taken = 0;
  for (size_t head = 0; head < queue.size(); ++head) {
    const int32_t p = queue[head];
    const int x = p % W;
    const int y = p / W;
    for (int dy = -1; dy <= 1; ++dy) {
      const int ny = y + dy;
      if (ny < 0 || ny >= H) continue;
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        if ((dx == 0 && dy == 0) || nx < 0 || nx >= W) continue;
        const int32_t q = ny * W + nx;
        if (visited.contains(q)) continue;
        const int32_t who = owner[size_t(q)];
        if (who >= 0) {
          if (who != from) {
            if (std::find(reached.begin(), reached.end(), who) == reached.end())
              reached.push_back(who);
            visited.insert(q);
          }
          continue;
        }
        if (bits[size_t(q)]) {
          visited.insert(q);
          queue.push_back(q);
          ++taken;
        }
      }
    }
    if (taken >= limit) break;
  }
  return reached;
}

}  // namespace QorPixels
