#pragma once
// Area kernels and per-pixel loops of the motion renderer on four-channel
// buffers: 8-bit premultiplied ARGB32 pictures (Pixels::kFormat) and 32-bit
// float RGBA planes interleaved four floats a pixel.
//
// Blur and dilation run on OpenCV's imgproc with the edge pixels repeated
// beyond the buffer (clamp to extent), so a blurred picture never darkens
// at its borders. The mask, 1 − α, dissolve and sum loops are plain loops.
//
// Thread contract: free functions without shared state; any thread.

#include <QImage>

#include <cstdint>
#include <vector>

namespace RasterKernels {

// The one rule from a blur radius (the renderer's documents give radii in
// pixels) to the Gaussian's standard deviation: the radius is the standard
// deviation.
inline double sigmaForRadius(double radius) { return radius; }

// Gaussian blur of a premultiplied ARGB32 picture in place, clamped to its
// extent. A radius of 0.1 or less, or a picture of another format, does
// nothing.
void gaussianBlur(QImage& image, double radius);
// The same on `width` × `height` pixels of four interleaved floats.
void gaussianBlur(std::vector<float>& rgba, int width, int height, double radius);

// `image` clamped to its extent and blurred, grown by `pad` pixels on every
// side (the new pixels take the blur of the repeated edge). The result is
// (width + 2 pad) × (height + 2 pad); a null picture gives a null one.
QImage blurredWithMargin(const QImage& image, double radius, int pad);

// Grey dilation of every channel by a disc of `radius` pixels, clamped to
// the extent; a radius below 0.5 does nothing.
void dilate(QImage& image, double radius);
void dilate(std::vector<float>& rgba, int width, int height, double radius);

// Multiplies every pixel of `image` (premultiplied) by the alpha of the
// pixel at the same place in `mask` (both premultiplied ARGB32 of the same
// size; nothing happens when the sizes differ). With `invert` the factor is
// 1 − that alpha.
void multiplyByAlpha(QImage& image, const QImage& mask, bool invert);

// image = image × (1 − t) + target × t per channel, t in 0…1; nothing when
// the sizes differ.
void dissolve(QImage& image, const QImage& target, double t);

// A running sum of premultiplied pictures of one size, for averaging.
class PictureSum {
 public:
  PictureSum(int width, int height);
  // Adds every channel of `image` (premultiplied ARGB32 of the sum's size;
  // another size adds nothing, and still counts).
  void add(const QImage& image);
  int count() const { return count_; }
  // The sum divided by `divisor`, rounded to nearest (premultiplied ARGB32).
  QImage averaged(int divisor) const;

 private:
  int width_;
  int height_;
  int count_ = 0;
  std::vector<uint32_t> sum_;
};

}  // namespace RasterKernels
