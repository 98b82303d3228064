#include "Platform/Image/EffectKernels.h"

#include "Platform/Image/CvModule.h"

#include <algorithm>
#include <cmath>

namespace Pixels {
namespace {

// OpenCV's rounding of a double: to nearest, halves to even.
int cvRound(double v) { return int(std::lrint(v)); }

// OpenCV's kernel size for a float Gaussian of standard deviation `sigma`.
int kernelHalf(double sigma) { return (cvRound(sigma * 8 + 1) | 1) / 2; }

}  // namespace

int blurCell(double radius) {
  const int f = std::min(8, int(radius / 3));  // gaussianBlur's reduction
  return f < 2 ? 1 : f;
}

int blurReach(double radius) {
  if (!(radius > 0)) return 0;
  const int f = blurCell(radius);
  if (f == 1) return kernelHalf(radius) + 1;
  const double added = (double(f) * f - 1) / 12 + double(f) * f / 6;
  const double rest = std::sqrt(radius * radius - added) / f;
  // The small blur's reach in cells, one cell of the bilinear enlargement
  // and one of the area average, in pixels.
  return (kernelHalf(rest) + 3) * f;
}

void blurRowsExact(const std::vector<float>& source, std::vector<float>& target, int width,
                   int height, double radius, int rowFrom, int rowTo) {
  const size_t size = size_t(width) * size_t(height);
  if (!(radius > 0) || width <= 0 || height <= 0 || source.size() != size ||
      target.size() != size || rowFrom >= rowTo)
    return;
  const CvModule::Runtime* cv = CvModule::runtime();
  if (!cv) return;
  const size_t stride = size_t(width) * sizeof(float);
  // A band of the whole plane: the filter reads the rows around it from the
  // plane and repeats the edge only at the picture's own edges.
  cv->blur({const_cast<float*>(source.data()), width, height, stride, CvModule::Kind::grey32f},
           {target.data(), width, height, stride, CvModule::Kind::grey32f}, radius, rowFrom, rowTo);
}

GreyCube greyCube(const float* cube, int n) {
  GreyCube grey;
  if (!cube || n < 2) return grey;
  grey.size = n;
  grey.values.resize(size_t(n) * size_t(n) * size_t(n));
  for (size_t i = 0; i < grey.values.size(); ++i) grey.values[i] = cube[i * 4];
  const size_t cells = size_t(n - 1);
  grey.flat.resize(cells * cells * cells);
  const size_t sg = size_t(n);
  const size_t sb = size_t(n) * size_t(n);
  for (size_t b = 0; b < cells; ++b)
    for (size_t g = 0; g < cells; ++g)
      for (size_t r = 0; r < cells; ++r) {
        const float* p = grey.values.data() + b * sb + g * sg + r;
        const float v = p[0];
        const bool flat = std::isfinite(v) && p[1] == v && p[sg] == v && p[sg + 1] == v &&
                          p[sb] == v && p[sb + 1] == v && p[sb + sg] == v && p[sb + sg + 1] == v;
        grey.flat[(b * cells + g) * cells + r] = flat ? 1 : 0;
      }
  return grey;
}

void greyCubePixels(const float* red, const float* green, const float* blue, const float* alpha,
                    const GreyCube& cube, size_t from, size_t to, float* out) {
  const int n = cube.size;
  if (n < 2) {
    std::fill(out + from, out + to, 0.0f);
    return;
  }
  const float* grey = cube.values.data();
  const unsigned char* flat = cube.flat.data();
  const size_t cells = size_t(n - 1);
  const auto unit = [](float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; };
  const float scale = float(n - 1);
  const size_t sg = size_t(n);
  const size_t sb = size_t(n) * size_t(n);
  // cubePlane's trilinear lookup of the red output, step for step.
  const auto lookup = [&](float r, float g, float b) {
    const float fr = unit(r) * scale;
    const float fg = unit(g) * scale;
    const float fb = unit(b) * scale;
    const int ir = std::min(int(fr), n - 2);
    const int ig = std::min(int(fg), n - 2);
    const int ib = std::min(int(fb), n - 2);
    const float dr = fr - float(ir);
    const float dg = fg - float(ig);
    const float* p = grey + size_t(ib) * sb + size_t(ig) * sg + size_t(ir);
    // Equal corners: every step below gives their value back exactly.
    if (flat[(size_t(ib) * cells + size_t(ig)) * cells + size_t(ir)]) return p[0];
    const float db = fb - float(ib);
    const float c00 = p[0] + (p[1] - p[0]) * dr;
    const float c10 = p[sg] + (p[sg + 1] - p[sg]) * dr;
    const float c01 = p[sb] + (p[sb + 1] - p[sb]) * dr;
    const float c11 = p[sb + sg] + (p[sb + sg + 1] - p[sb + sg]) * dr;
    const float c0 = c00 + (c10 - c00) * dg;
    const float c1 = c01 + (c11 - c01) * dg;
    return c0 + (c1 - c0) * db;
  };
  if (!alpha) {
    for (size_t i = from; i < to; ++i) out[i] = lookup(red[i], green[i], blue[i]);
    return;
  }
  for (size_t i = from; i < to; ++i) {
    const float al = alpha[i];
    out[i] = al > 0 ? lookup(red[i] / al, green[i] / al, blue[i] / al) : 0.0f;
  }
}

// cv::warpAffine's bilinear lookup for a scale about the centre: the
// inverse map in 1/1024 steps, rounded, cut to 1/32 of a pixel; weights
// (1 − f) and f in 1/32 steps; the edge pixels repeated.
CentreScale::CentreScale(int width, int height, double factor)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const double cx = width_ / 2.0 - 0.5;
  const double cy = height_ / 2.0 - 0.5;
  // The forward matrix scaleAboutCentre hands the warp, inverted as it does.
  const double m0 = factor, m2 = cx - cx * factor, m4 = factor, m5 = cy - cy * factor;
  const double d = 1. / (m0 * m4);
  const double a11 = m4 * d, a22 = m0 * d;
  const double b1 = -a11 * m2, b2 = -a22 * m5;
  constexpr int kAbBits = 10, kInterBits = 5, kTab = 1 << kInterBits;
  constexpr int kScale = 1 << kAbBits;
  constexpr int kRound = kScale / kTab / 2;
  const auto axis = [&](int n, double scale, double offset, std::vector<int>& lo,
                        std::vector<int>& hi, std::vector<int>& frac) {
    lo.resize(size_t(n));
    hi.resize(size_t(n));
    frac.resize(size_t(n));
    const int base = cvRound(offset * kScale) + kRound;
    for (int i = 0; i < n; ++i) {
      const int q = (base + cvRound(scale * i * kScale)) >> (kAbBits - kInterBits);
      const int s = q >> kInterBits;
      frac[size_t(i)] = q & (kTab - 1);
      lo[size_t(i)] = std::clamp(s, 0, n - 1);
      hi[size_t(i)] = std::clamp(s + 1, 0, n - 1);
    }
  };
  // Rows: the warp rounds (m4·y + m5) as a whole; columns add m0·x to m2.
  y0_.resize(size_t(height_));
  y1_.resize(size_t(height_));
  fy_.resize(size_t(height_));
  for (int y = 0; y < height_; ++y) {
    const int q = (cvRound((a22 * y + b2) * kScale) + kRound) >> (kAbBits - kInterBits);
    const int s = q >> kInterBits;
    fy_[size_t(y)] = q & (kTab - 1);
    y0_[size_t(y)] = std::clamp(s, 0, height_ - 1);
    y1_[size_t(y)] = std::clamp(s + 1, 0, height_ - 1);
  }
  axis(width_, a11, b1, x0_, x1_, fx_);
}

void CentreScale::row(const float* source, int y, int xFrom, int xTo, float* out) const {
  if (y < 0 || y >= height_) return;
  xFrom = std::max(xFrom, 0);
  xTo = std::min(xTo, width_);
  const float* r0 = source + size_t(y0_[size_t(y)]) * size_t(width_);
  const float* r1 = source + size_t(y1_[size_t(y)]) * size_t(width_);
  constexpr float kStep = 1.0f / 32;
  const float fy = float(fy_[size_t(y)]) * kStep;
  const float gy = 1.0f - fy;
  for (int x = xFrom; x < xTo; ++x) {
    const float fx = float(fx_[size_t(x)]) * kStep;
    const float gx = 1.0f - fx;
    const int a = x0_[size_t(x)];
    const int b = x1_[size_t(x)];
    // The warp's float weights and its order of sums, one term at a time.
    const float w0 = gy * gx;
    const float w1 = gy * fx;
    const float w2 = fy * gx;
    const float w3 = fy * fx;
    float v = r0[a] * w0;
    v += r0[b] * w1;
    v += r1[a] * w2;
    v += r1[b] * w3;
    out[x] = v;
  }
}

}  // namespace Pixels
