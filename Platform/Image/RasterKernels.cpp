#include "Platform/Image/RasterKernels.h"

#include "Platform/Image/FloatImage.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace RasterKernels {
namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

cv::Mat wrap(QImage& image) {
  return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(),
                 size_t(image.bytesPerLine()));
}

cv::Mat disc(double radius) {
  const int r = int(std::lround(radius));
  return cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
}

}  // namespace

void gaussianBlur(QImage& image, double radius) {
  if (!(radius > 0.1) || image.isNull() || image.format() != kFormat) return;
  const double sigma = sigmaForRadius(radius);
  cv::Mat m = wrap(image);
  cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
}

void gaussianBlur(std::vector<float>& rgba, int width, int height, double radius) {
  if (!(radius > 0.1) || width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
    return;
  const double sigma = sigmaForRadius(radius);
  cv::Mat m(height, width, CV_32FC4, rgba.data());
  cv::GaussianBlur(m, m, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
}

QImage blurredWithMargin(const QImage& in, double radius, int pad) {
  if (in.isNull()) return {};
  QImage image = in.format() == kFormat ? in : in.convertToFormat(kFormat);
  pad = std::max(pad, 0);
  QImage out(image.width() + 2 * pad, image.height() + 2 * pad, kFormat);
  if (out.isNull()) return {};
  const cv::Mat src(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                    size_t(image.bytesPerLine()));
  cv::Mat dst = wrap(out);
  cv::copyMakeBorder(src, dst, pad, pad, pad, pad, cv::BORDER_REPLICATE);
  gaussianBlur(out, radius);
  return out;
}

void dilate(QImage& image, double radius) {
  if (!(radius >= 0.5) || image.isNull() || image.format() != kFormat) return;
  cv::Mat m = wrap(image);
  cv::dilate(m, m, disc(radius), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void dilate(std::vector<float>& rgba, int width, int height, double radius) {
  if (!(radius >= 0.5) || width <= 0 || height <= 0 || rgba.size() != size_t(width) * height * 4)
    return;
  cv::Mat m(height, width, CV_32FC4, rgba.data());
  cv::dilate(m, m, disc(radius), cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
}

void multiplyByAlpha(QImage& image, const QImage& mask, bool invert) {
  if (image.isNull() || image.size() != mask.size() || image.format() != kFormat ||
      mask.format() != kFormat)
    return;
  for (int y = 0; y < image.height(); ++y) {
    auto* p = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const auto* m = reinterpret_cast<const uint32_t*>(mask.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      uint32_t a = m[x] >> 24;
      if (invert) a = 255 - a;
      if (a == 255) continue;
      if (a == 0) {
        p[x] = 0;
        continue;
      }
      const uint32_t v = p[x];
      uint32_t out = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (v >> shift) & 0xff;
        out |= ((c * a + 127) / 255) << shift;
      }
      p[x] = out;
    }
  }
}

void dissolve(QImage& image, const QImage& target, double t) {
  if (image.isNull() || image.size() != target.size() || image.format() != kFormat ||
      target.format() != kFormat)
    return;
  if (std::isnan(t)) t = 0;
  const uint32_t w = uint32_t(std::lround(std::clamp(t, 0.0, 1.0) * 256));
  const uint32_t keep = 256 - w;
  for (int y = 0; y < image.height(); ++y) {
    uchar* a = image.scanLine(y);
    const uchar* b = target.constScanLine(y);
    const int n = image.width() * 4;
    for (int i = 0; i < n; ++i) a[i] = uchar((a[i] * keep + b[i] * w + 128) >> 8);
  }
}

PictureSum::PictureSum(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      sum_(size_t(width_) * height_ * 4, 0) {}

void PictureSum::add(const QImage& image) {
  ++count_;
  if (image.width() != width_ || image.height() != height_ || image.format() != kFormat) return;
  uint32_t* s = sum_.data();
  for (int y = 0; y < height_; ++y) {
    const uchar* row = image.constScanLine(y);
    for (int i = 0; i < width_ * 4; ++i) s[i] += row[i];
    s += size_t(width_) * 4;
  }
}

QImage PictureSum::averaged(int divisor) const {
  QImage out(width_, height_, kFormat);
  if (out.isNull()) return out;
  divisor = std::max(divisor, 1);
  const uint32_t* s = sum_.data();
  for (int y = 0; y < height_; ++y) {
    uchar* row = out.scanLine(y);
    for (int i = 0; i < width_ * 4; ++i)
      row[i] = uchar(std::min<uint32_t>(255, (s[i] + uint32_t(divisor) / 2) / uint32_t(divisor)));
    s += size_t(width_) * 4;
  }
  return out;
}

}  // namespace RasterKernels

// ---- surface finish ------------------------------------------------------

namespace RasterKernels {
namespace {

// The soft-light blend of a grey source s over a backdrop b, both 0…255,
// as a table: softLight()[s * 256 + b].
const std::vector<uint8_t>& softLight() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    for (int s = 0; s < 256; ++s)
      for (int b = 0; b < 256; ++b) {
        const double cs = s / 255.0;
        const double cb = b / 255.0;
        double out;
        if (cs <= 0.5) {
          out = cb - (1 - 2 * cs) * cb * (1 - cb);
        } else {
          const double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
          out = cb + (2 * cs - 1) * (d - cb);
        }
        t[size_t(s) * 256 + size_t(b)] = uint8_t(std::clamp(std::lround(out * 255), 0L, 255L));
      }
    return t;
  }();
  return table;
}

}  // namespace

uint8_t grainNoise(int x, int y) {
  uint32_t h = uint32_t(x) * 0x9E3779B1u ^ (uint32_t(y) + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return uint8_t(h >> 24);
}

void bloom(QImage& image, double radius, double intensity) {
  if (!(radius > 0.1) || !(intensity > 0) || image.isNull() || image.format() != kFormat) return;
  const int width = image.width();
  const int height = image.height();
  cv::Mat m = wrap(image);
  // Working pictures kept per thread: a fresh frame-sized buffer costs its
  // page faults every frame.
  thread_local cv::Mat blurred, small;
  const int f = std::min(8, int(radius / 3));
  if (f < 2 || width < 2 * f || height < 2 * f) {
    cv::GaussianBlur(m, blurred, cv::Size(0, 0), radius, radius, cv::BORDER_REPLICATE);
  } else {
    // Variance added by the area average (f² − 1) / 12 and by the bilinear
    // enlargement f² / 6, in full-size pixels².
    cv::resize(m, small, cv::Size((width + f - 1) / f, (height + f - 1) / f), 0, 0, cv::INTER_AREA);
    const double added = (double(f) * f - 1) / 12 + double(f) * f / 6;
    const double rest = std::sqrt(std::max(radius * radius - added, 0.01)) / f;
    cv::GaussianBlur(small, small, cv::Size(0, 0), rest, rest, cv::BORDER_REPLICATE);
    cv::resize(small, blurred, m.size(), 0, 0, cv::INTER_LINEAR);
  }
  const int k = int(std::lround(std::min(intensity, 1.0) * 256));
  const cv::Mat& glow = blurred;  // this thread's buffer, read by the band workers
  Pixels::forEachRows(height, width, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      uchar* line = m.ptr<uchar>(int(y));
      const uchar* add = glow.ptr<uchar>(int(y));
      for (int x = 0; x < width * 4; x += 4) {
        // Bytes B, G, R, A.
        const int a = std::min(255, line[x + 3] + ((add[x + 3] * k + 128) >> 8));
        for (int c = 0; c < 3; ++c)
          line[x + c] = uchar(std::min(a, line[x + c] + ((add[x + c] * k + 128) >> 8)));
        line[x + 3] = uchar(a);
      }
    }
  });
}

void grain(QImage& image, double mix, double shiftX, double shiftY) {
  if (image.isNull() || image.format() != kFormat) return;
  const int t = int(std::lround(std::clamp(mix, 0.0, 1.0) * 256));  // 0…256
  const float tf = float(t) / 256.0f;
  const uint8_t* soft = softLight().data();
  const int width = image.width();
  const int ox = int(std::floor(shiftX));  // x is whole: floor(x + shift) = x + floor(shift)
  uchar* bits = image.bits();
  const qsizetype bpl = image.bytesPerLine();
  Pixels::forEachRows(image.height(), width, [&](size_t from, size_t to) {
    for (size_t y = from; y < to; ++y) {
      const int ny = int(std::floor(double(y) + shiftY));
      QRgb* line = reinterpret_cast<QRgb*>(bits + qsizetype(y) * bpl);
      for (int x = 0; x < width; ++x) {
        const QRgb p = line[x];
        const int a = qAlpha(p);
        if (a == 0) continue;
        const uint8_t s = grainNoise(ox + x, ny);
        const uint8_t* row = soft + size_t(s) * 256;
        if (a == 255) {
          auto c = [&](int v) { return v + (((int(row[v]) - v) * t + 128) >> 8); };
          line[x] = qRgba(c(qRed(p)), c(qGreen(p)), c(qBlue(p)), 255);
          continue;
        }
        // Partial coverage: the soft-light picture is opaque, so over a
        // backdrop of alpha aF it is (1 − aF) s + aF B(b, s); the mix with
        // the image follows, then the image's alpha confines it.
        const float af = float(a) / 255.0f;
        const float grey = float(s) / 255.0f;
        auto c = [&](int v) {
          const int b = std::min(255, (v * 255 + a / 2) / a);
          const float textured = (1 - af) * grey + af * float(row[b]) / 255.0f;
          const float mixed = float(v) / 255.0f * (1 - tf) + textured * tf;
          return int(std::lround(mixed * af * 255.0f));
        };
        const float alpha = (af * (1 - tf) + tf) * af;
        const int outA = int(std::lround(alpha * 255.0f));
        line[x] = qRgba(std::min(c(qRed(p)), outA), std::min(c(qGreen(p)), outA),
                        std::min(c(qBlue(p)), outA), outA);
      }
    }
  });
}

}  // namespace RasterKernels
