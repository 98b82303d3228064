#pragma once
// Area kernels and per-pixel loops of the motion renderer on four-channel
// buffers: 8-bit premultiplied ARGB32 pictures (Pixels::kFormat) and 32-bit
// float RGBA planes interleaved four floats a pixel.
//
// Blur and dilation run on OpenCV's imgproc with the edge pixels repeated
// beyond the buffer (clamp to extent), so a blurred picture never darkens
// at its borders. The mask, 1 − α, dissolve and sum loops are plain loops.
// OpenCV is a module opened by the first blur, reduction or dilation
// (Platform/Image/CvModule.h); without it those leave the picture as it is
// (blurredWithMargin and areaReduced give a null picture), logged once.
//
// Thread contract: free functions without shared state; any thread.

#include <QImage>
#include <QRect>
#include <QRgb>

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

// `image` reduced to `size` (no larger than it on either axis) by area
// averaging: each output pixel is the mean of the input it covers, the
// whole picture mapped onto the whole output (premultiplied values, so the
// mean is the right colour under any alpha). A null picture, an empty size
// or a size larger than the picture gives a null picture.
QImage areaReduced(const QImage& image, QSize size);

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

// Glow: `image` (premultiplied ARGB32) plus `intensity` × its Gaussian
// blur of `radius` (the standard deviation, edges repeated), each channel
// limited to 255 and colour to alpha. Radii of 6 and more are blurred on
// the picture reduced by a whole factor of up to radius / 3 (at most 8,
// area average) and enlarged back bilinearly, the small blur making up for
// what the resamplings add. Nothing for a radius of 0.1 or less.
void bloom(QImage& image, double radius, double intensity);

// The grain field: a grey level 0…255 for every whole pixel position, a
// hash of the position (stable across runs and machines).
uint8_t grainNoise(int x, int y);

// Film grain over `image` (premultiplied ARGB32): the grain field read at
// (x + shift.x, y + shift.y) rounded down, as an opaque grey picture,
// soft-light blended over the image, mixed with the image at `mix` (0…1),
// and kept only where the image has coverage (the result × the image's
// alpha), so transparent pixels stay transparent.
void grain(QImage& image, double mix, double shiftX, double shiftY);

// A picture known to hold one value everywhere outside a rectangle: the
// part that was drawn and the premultiplied pixel around it (0 for a
// transparent canvas).
struct Uniform {
  QRect inside;
  QRgb outside = 0;
};

// bloom() of a picture that is `parts.outside` beyond `parts.inside`,
// worked out near the drawn part only: the blur (and at radii of 6 and
// more its reduced picture, aligned to the reduction's grid) covers the
// drawn part grown by the kernel's reach, and the rest, where the blur of
// one value is that value, takes the glow of `outside` as one fill. The
// pixels are those of bloom() on the whole picture. A reduced blur on a
// picture whose sides are not whole multiples of the reduction runs on the
// whole picture. Returns the parts after the glow. With `then` the grain
// follows in the same pass over the pixels, as grain() over the returned
// parts would give.
struct GrainAfter {
  double mix = 0;
  double shiftX = 0;
  double shiftY = 0;
};
Uniform bloom(QImage& image, double radius, double intensity, const Uniform& parts,
              const GrainAfter* then = nullptr);

// grain() of a picture that is `parts.outside` beyond `parts.inside`: the
// same pixels, the ones outside taken from a table of the 256 grain levels
// over that one value.
void grain(QImage& image, double mix, double shiftX, double shiftY, const Uniform& parts);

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
