#pragma once
// Tiny generated pictures and masks for the pixel module's tests: opaque
// RGBA bytes painted with rectangles and discs, and masks drawn from text.

#include "QorPixels/Mask.h"
#include "QorPixels/Raster.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace PixelFixtures {

struct Picture {
  int width;
  int height;
  std::vector<uint8_t> bytes;

  Picture(int w, int h, QorPixels::RGB fill) : width(w), height(h), bytes(size_t(w) * h * 4) {
    rect(0, 0, w, h, fill);
  }
  void put(int x, int y, QorPixels::RGB c) {
    uint8_t* p = bytes.data() + (size_t(y) * width + x) * 4;
    p[0] = uint8_t(c.r);
    p[1] = uint8_t(c.g);
    p[2] = uint8_t(c.b);
    p[3] = 255;
  }
  void rect(int x0, int y0, int w, int h, QorPixels::RGB c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) put(x, y, c);
  }
  void disc(double cx, double cy, double r, QorPixels::RGB c) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(x, y, c);
  }
  std::optional<QorPixels::Raster> raster() const {
    return QorPixels::Raster::make(width, height, bytes.data(), size_t(width) * 4);
  }
};

inline const QorPixels::RGB kWhite{255, 255, 255};
inline const QorPixels::RGB kBlack{0, 0, 0};

// A mask from rows of text: '#' set, anything else clear.
inline QorPixels::Mask maskOf(std::initializer_list<const char*> rows) {
  const int h = int(rows.size());
  const int w = int(std::string(*rows.begin()).size());
  QorPixels::Mask mask(w, h);
  int y = 0;
  for (const char* row : rows) {
    for (int x = 0; x < w; ++x) mask.set(x, y, row[x] == '#');
    ++y;
  }
  return mask;
}

inline void fillRect(QorPixels::Mask& mask, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) mask.set(x, y);
}

inline void fillDisc(QorPixels::Mask& mask, double cx, double cy, double r) {
  for (int y = 0; y < mask.height(); ++y)
    for (int x = 0; x < mask.width(); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) mask.set(x, y);
}

}  // namespace PixelFixtures
