#pragma once
// An 8-bit RGBA picture (colour premultiplied by alpha, rows of exactly
// 4 × width bytes, top row first) with its estimated background colour, and
// the colour readings made from it: foreground and colour masks, mean ink,
// palette size and the photographic test. Colour distance is RGB::distance
// of the premultiplied bytes; alpha is ignored.
//
// A raster is at least 8 × 8 pixels (the background vote reads rows 2 and
// h − 3 and steps its interior lattice by w ÷ 8 and h ÷ 8) and at most
// 2³¹ − 1 pixels (blob pixels are 32-bit indices): make() refuses others.
// Fixed once made; pure readings; any thread, concurrently.

#include "QorPixels/Mask.h"
#include "QorPixels/Records.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace QorPixels {

class Raster {
 public:
  static constexpr int kMinSide = 8;

  // The raster of premultiplied RGBA bytes, `stride` bytes from one row to
  // the next (at least 4 × width), and its background vote; nothing when a
  // side is under kMinSide, the picture exceeds 2³¹ − 1 pixels, the stride
  // is short or `data` is null.
  static std::optional<Raster> make(int width, int height, const uint8_t* data, size_t stride);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const RGB& background() const { return background_; }

  // The caller keeps 0 ≤ x < width and 0 ≤ y < height.
  RGB pixel(int x, int y) const {
    const uint8_t* p = bytes_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
    return {p[0], p[1], p[2]};
  }

  // Pixels farther than the threshold from the background: the 98.5th
  // percentile of the distances on a 4-pixel lattice times `factor`, held
  // within 24…70. Strictly farther; coverage set.
  Mask foregroundMask(double factor) const;
  // Integer means of the pixels under `mask` on a 2-pixel lattice; the
  // background when none is set there. `mask` has the raster's size.
  RGB ink(const Mask& mask) const;
  // The number of 4096 colour bins (top four bits per channel), most
  // filled first, that hold `covering` of the 3-pixel lattice's samples;
  // 1…4096.
  int paletteSize(double covering) const;
  // paletteSize(0.9) ≥ 31.
  bool isPhotographic() const;
  // Pixels at most `within` from `near`; coverage set.
  Mask colorMask(const RGB& near, double within) const;

 private:
  Raster() = default;

  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> bytes_;
  RGB background_;
};

}  // namespace QorPixels
