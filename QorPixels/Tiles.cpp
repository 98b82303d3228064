#include "QorPixels/Tiles.h"

#include <algorithm>
#include <cmath>

namespace QorPixels {

Tile measure(const Raster& raster, double seconds) {
  const Mask foreground = raster.foregroundMask(0.33);
  return measure(raster, foreground, foreground.blobs(), seconds);
}

Tile measure(const Raster& raster, const Mask& foreground, const BlobSplit& split, double seconds) {
  Tile tile;
  tile.seconds = roundTo(seconds, 2);
  tile.background = raster.background().hex();
  tile.ink = raster.ink(foreground).hex();
  tile.coverage = roundTo(foreground.coverage(), 3);
  tile.contentBox = foreground.contentBox();
  tile.nodeCount = int64_t(split.nodes.size());
  tile.strokeCount = int64_t(split.strokes.size());
  tile.largestDotR = largestRadius(split.nodes, foreground.height());
  tile.density = densityGrid(split.nodes, foreground.width(), foreground.height());
  return tile;
}

double largestRadius(const std::vector<Blob>& blobs, int height) {
  if (blobs.empty()) return 0;
  int best = std::min(blobs.front().boxW(), blobs.front().boxH());
  for (const Blob& blob : blobs) best = std::max(best, std::min(blob.boxW(), blob.boxH()));
  return roundTo(best * 0.5 / height, 4);
}

std::vector<int64_t> densityGrid(const std::vector<Blob>& blobs, int width, int height) {
  std::vector<int64_t> grid(32, 0);
  for (const Blob& blob : blobs) {
    const double c = std::trunc(blob.cx / width * 8);
    const double r = std::trunc(blob.cy / height * 4);
    const int column = int(std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 7.0));
    const int row = int(std::clamp(std::isnan(r) ? 0.0 : r, 0.0, 3.0));
    ++grid[size_t(row * 8 + column)];
  }
  return grid;
}

double iou(const Box& a, const Box& b) {
  const double ow = std::max(0.0, std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x));
  const double oh = std::max(0.0, std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y));
  const double intersection = ow * oh;
  const double unionArea = a.w * a.h + b.w * b.h - intersection;
  if (!(unionArea > 0)) return 0;
  return roundTo(intersection / unionArea, 2);
}

}  // namespace QorPixels
