#include "Platform/Image/RasterKernels.h"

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
