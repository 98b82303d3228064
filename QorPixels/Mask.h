#pragma once
// Boolean masks and their operations: 8-connected components, erosion and
// dilation, the split of a foreground into dots and strokes, content and
// changed boxes, and tightening a loosely placed box onto the ink inside it.
//
// Every mask combined by one operation, and every blob passed in, comes from
// masks of one size. A mask holds at most 2³¹ − 1 pixels (blob pixels are
// 32-bit indices; components() finds none in a larger mask); Raster refuses
// larger pictures. Pure functions; any thread, concurrently.

#include "QorPixels/Records.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace QorPixels {

// Dots and strokes split from a foreground (Mask::blobs).
struct BlobSplit {
  std::vector<Blob> nodes;
  std::vector<Blob> strokes;
};

class Mask {
 public:
  Mask() = default;
  // All bits clear; `coverage` as given (a mask made from a raster sets it
  // to its share of set bits; derived masks carry their source's).
  Mask(int width, int height, double coverage = 0);

  int width() const { return width_; }
  int height() const { return height_; }
  double coverage() const { return coverage_; }
  // One byte per pixel, 0 or 1, in index order; the only part that may be
  // changed after making. `coverage` is not recomputed.
  std::vector<uint8_t> bits;

  bool at(int x, int y) const { return bits[size_t(y) * size_t(width_) + size_t(x)] != 0; }
  void set(int x, int y, bool on = true) {
    bits[size_t(y) * size_t(width_) + size_t(x)] = on ? 1 : 0;
  }

  // The components with at least `minArea` pixels, in the order of each
  // one's first pixel in row-major scan, each blob's pixels in row-major
  // order. Found from row runs without recursion, so a frame-sized
  // component is handled like any other.
  std::vector<Blob> components(int minArea) const;
  // Set where the source pixel and its four cross neighbours are set, off
  // the border.
  Mask eroded() const;
  // Set where any pixel of the clipped 3 × 3 block is set.
  Mask dilated() const;
  // Dots: components of the once-eroded mask of ≥ 8 pixels with fill above
  // 0.45 and box sides within 2.2 of each other (their measures those of the
  // eroded component). Strokes: components (≥ 6 pixels, larger side ≥ 6) of
  // the mask itself once every dot's clearing disc is cleared.
  BlobSplit blobs() const;
  // Bounds of the set pixels in frame fractions, 3 decimals; zero box when
  // nothing is set.
  Box contentBox() const;
  // Content box of the pixels that differ from `since`; nothing when the
  // sizes differ, the mask is empty or nothing differs.
  std::optional<Box> changedBox(const Mask& since) const;
  // At least 3 set pixels in the clipped 3 × 3 block around (nearX, y).
  bool inked(int nearX, int y) const;
  // The box (frame fractions) bounding the ink inside `box` widened by `pad`
  // on every side, found by bands of inked rows; with `fillLike` off, only
  // the heaviest max(1, lines) bands when there are more, and nothing when
  // the result keeps under 4 % of the given area. Nothing for a window of no
  // width or height, no band, or a result of a single row or column.
  // Non-finite coordinates give nothing.
  std::optional<Box> tighten(const Box& box, double pad, bool fillLike, int lines) const;

  // The 3 × 3 dilation with the clearing disc of every listed blob cleared
  // (the mask in which strokes are followed).
  Mask strokeMask(const std::vector<Blob>& excluding) const;
  // Breadth-first walk of this stroke mask out of a dot's `disc` (its
  // ownership disc's pixels, row-major), stopping at pixels owned by other
  // dots, which are the result (any order). Takes at most `limit` stroke
  // pixels, finishing the eight neighbours of the last one.
  std::vector<int32_t> walk(int32_t from, const std::vector<int32_t>& disc,
                            const std::vector<int32_t>& owner, int limit) const;

 private:
  int width_ = 0;
  int height_ = 0;
  double coverage_ = 0;
};

// The pixels within R = ⌈√(area ÷ π) + extra⌉ of the blob's rounded-down
// centroid, clipped to width × height, row-major. extra 2.5 is a blob's
// clearing disc, 3.5 a traced dot's ownership disc.
std::vector<int32_t> discPixels(const Blob& blob, double extra, int width, int height);

}  // namespace QorPixels
