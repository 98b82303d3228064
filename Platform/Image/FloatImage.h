#pragma once
// The grade's picture: 32-bit float planes (red, green, blue and, for a
// picture that is not opaque, alpha), premultiplied, sRGB-encoded values
// (linearised only inside the steps that say so). Values are not limited to
// 0...1 between steps; conversion back to the 8-bit working format limits
// and rounds them.
//
// The kernels stand in for the image-filter graph of the grade: colour
// cubes with trilinear lookup, the sRGB tone curves, exposure, a 3 × 3
// matrix, the colour polynomial, gamma, colour controls, dissolve, blend
// with a mask, Gaussian blur and dilation (OpenCV). Large pictures are
// split into bands of rows run on a pool of their own, the caller taking a
// band too.
//
// Thread contract: free functions without shared state (the band pool is
// internal and never runs anything but these kernels); any thread.

#include "Platform/Media/VideoFrame.h"

#include <QImage>
#include <QSize>

#include <array>
#include <functional>
#include <vector>

namespace Pixels {

struct FloatImage {
  int width = 0;
  int height = 0;
  std::array<std::vector<float>, 3> rgb;
  std::vector<float> alpha;  // empty: opaque

  FloatImage() = default;
  FloatImage(int w, int h);  // black, opaque
  bool isNull() const { return width <= 0 || height <= 0; }
  size_t pixels() const { return size_t(width) * size_t(height); }
  bool operator==(const FloatImage&) const = default;
};

// `frame` converted at `size` (its own size when empty) straight to float:
// decoded frames through libswscale (the media layer's colour rule, 10-bit
// sources without a pass through 8 bits; Lanczos for reductions), working
// images from their 8-bit values. A null picture when it can't be done.
FloatImage toFloat(const VideoFrame& frame, QSize size = {});
FloatImage toFloat(const QImage& image);

// The picture in the 8-bit working format (premultiplied ARGB32), each
// value limited to 0...1 (alpha first, colour then to alpha) and rounded.
QImage toWorkingImage(const FloatImage& image);

// The colour cube (size^3 entries of r, g, b, a floats, red fastest) looked
// up trilinearly at each pixel's colour limited to 0...1 (unpremultiplied
// first when the picture has alpha).
void applyCube(FloatImage& image, const float* cube, int size);
// The cube's red output only, as a grey plane (for mattes; a spare plane,
// see takePlane).
std::vector<float> cubePlane(const FloatImage& image, const float* cube, int size);
// The four-channel cube (size^3 entries of premultiplied r, g, b, a floats,
// red fastest) applied to an 8-bit picture (premultiplied ARGB32; other
// formats are converted first): each pixel's colour is unpremultiplied,
// limited to 0...1 and looked up trilinearly, and the entry, scaled by the
// pixel's own alpha, becomes the pixel (so alpha is kept where the cube is
// opaque, and a transparent pixel stays transparent). Colour keys.
void applyCube(QImage& image, const float* cube, int size);

// The sRGB tone curve and its inverse, extended to values outside 0...1 by
// symmetry about 0 and the curve's own formula above 1.
void srgbToLinear(FloatImage& image);
void linearToSrgb(FloatImage& image);

// Every colour value multiplied by `factor` (exposure: 2^stops, linear).
void scale(FloatImage& image, float factor);
// out = m × (r, g, b), row-major.
void applyMatrix(FloatImage& image, const std::array<double, 9>& m);
// Per channel: c0 + c1·x + c2·x² + c3·x³ (unpremultiplied).
void polynomial(FloatImage& image, const std::array<double, 4>& c);
// Per channel: sign(x)·|x|^power (unpremultiplied).
void gammaPower(FloatImage& image, double power);
// Saturation about luma (0.2125, 0.7154, 0.0721), then brightness added
// and contrast about 0.5.
void colorControls(FloatImage& image, double saturation, double brightness, double contrast);
// image = image × (1 − t) + target × t; nothing when the sizes differ.
void dissolve(FloatImage& image, const FloatImage& target, float t);
// image = background + (image − background) × mask, the mask a grey plane
// of the picture's size; nothing when the sizes differ.
void blendWithMask(FloatImage& image, const FloatImage& background, const std::vector<float>& mask);
// A plane's values multiplied by `factor`.
void scalePlane(std::vector<float>& plane, float factor);
// plane = plane × other.
void multiplyPlane(std::vector<float>& plane, const std::vector<float>& other);

// Gaussian blur with standard deviation `radius`, the edge pixels repeated
// beyond the picture (clamp to extent); radius ≤ 0 does nothing. Radii of
// 6 and more run on the picture reduced by a whole factor of up to
// radius / 3 (at most 8, area average) and enlarged back bilinearly, the
// small blur making up for what the two resamplings add: measured within
// 1.5 levels of 255 of the exact blur, 0.15 on average, at a fraction of
// its cost. The planes of a picture blur side by side.
void gaussianBlur(FloatImage& image, double radius);
void gaussianBlur(std::vector<float>& plane, int width, int height, double radius);
// Several planes of one size, blurred side by side.
void gaussianBlur(const std::vector<std::vector<float>*>& planes, int width, int height,
                  double radius);
// Grey dilation by a disc of `radius` pixels; radius < 0.5 does nothing.
void dilate(std::vector<float>& plane, int width, int height, double radius);

// Runs `fn(first, end)` over [0, count) in pieces on the band pool, the
// caller working too; returns when every piece is done. `fn` must be safe
// to run on several pieces at once.
void forEachPiece(size_t count, const std::function<void(size_t, size_t)>& fn);
// The same over the rows [0, rows) of a picture `width` pixels wide, in
// runs of whole rows of about the same number of pixels.
void forEachRows(int rows, int width, const std::function<void(size_t, size_t)>& fn);

// Per-channel tone curves: `table` holds `samples` entries of (r, g, b),
// entry i being the output for input i / (samples − 1); each channel's
// value (unpremultiplied, limited to 0...1) is read from its column with
// linear interpolation.
void applyCurves(FloatImage& image, const float* table, int samples);

// `source` resampled about the picture's centre by `factor` (> 1
// enlarges) into `target` (resized to match), bilinear, the edge pixels
// repeated beyond the picture.
void scaleAboutCentre(const std::vector<float>& source, std::vector<float>& target, int width,
                      int height, double factor);

// Spare planes of the calling thread, for the big temporary planes of a
// frame: a fresh 1080p plane is 8 MB mapped anew and faulted in page by
// page, which costs more than the work on it. takePlane gives a plane of
// `size` values (contents unspecified) from the thread's spares when one
// is big enough; givePlane hands a plane back (kept while the thread holds
// fewer than 8, else freed). Planes may move between threads.
std::vector<float> takePlane(size_t size);
void givePlane(std::vector<float>&& plane);

// A spare plane held for a scope.
class ScratchPlane {
 public:
  explicit ScratchPlane(size_t size) : plane_(takePlane(size)) {}
  ~ScratchPlane() { givePlane(std::move(plane_)); }
  ScratchPlane(const ScratchPlane&) = delete;
  ScratchPlane& operator=(const ScratchPlane&) = delete;
  std::vector<float>& operator*() { return plane_; }
  std::vector<float>* operator->() { return &plane_; }

 private:
  std::vector<float> plane_;
};

// A copy of `image` in spare planes, held for a scope (see takePlane).
class ScratchImage {
 public:
  explicit ScratchImage(const FloatImage& image);
  ~ScratchImage();
  ScratchImage(const ScratchImage&) = delete;
  ScratchImage& operator=(const ScratchImage&) = delete;
  FloatImage& operator*() { return image_; }
  FloatImage* operator->() { return &image_; }

 private:
  FloatImage image_;
};

// A grey plane of `size` from a grey or colour image (its luma-free red
// channel for colour, stretched to the size when it differs).
std::vector<float> greyPlane(const QImage& image, QSize size);

}  // namespace Pixels
