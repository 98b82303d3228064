// The picture kernels' module: OpenCV's core and imgproc behind the entry
// point Platform/Image/CvModule.h describes. The program opens this library
// on the first blur, resampling, padding, dilation or warp.

#include "Platform/Image/CvModule.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using CvModule::Buffer;
using CvModule::Kind;

int typeOf(Kind kind) {
  switch (kind) {
    case Kind::rgba8:
      return CV_8UC4;
    case Kind::grey32f:
      return CV_32FC1;
    case Kind::rgba32f:
      return CV_32FC4;
  }
  return CV_8UC4;
}

cv::Mat wrap(const Buffer& b) {
  return cv::Mat(b.height, b.width, typeOf(b.kind), b.data, b.stride);
}

// OpenCV reports bad arguments by throwing; nothing leaves the module.
template <typename Fn>
void guarded(Fn&& fn) {
  try {
    fn();
  } catch (const cv::Exception&) {
  } catch (const std::exception&) {
  }
}

void blur(const Buffer& from, const Buffer& to, double sigma, int rowFrom, int rowTo) {
  guarded([&] {
    const cv::Mat source = wrap(from);
    cv::Mat target = wrap(to);
    if (rowFrom <= 0 && rowTo >= from.height) {
      cv::GaussianBlur(source, target, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
      return;
    }
    // A band of the whole buffer: the filter reads the rows around it.
    cv::Mat band = target.rowRange(rowFrom, rowTo);
    cv::GaussianBlur(source.rowRange(rowFrom, rowTo), band, cv::Size(0, 0), sigma, sigma,
                     cv::BORDER_REPLICATE);
  });
}

void resize(const Buffer& from, const Buffer& to, CvModule::Sampling sampling) {
  guarded([&] {
    cv::Mat target = wrap(to);
    cv::resize(wrap(from), target, target.size(), 0, 0,
               sampling == CvModule::Sampling::area ? cv::INTER_AREA : cv::INTER_LINEAR);
  });
}

void padEdges(const Buffer& from, const Buffer& to, int top, int left) {
  guarded([&] {
    cv::Mat target = wrap(to);
    cv::copyMakeBorder(wrap(from), target, top, to.height - from.height - top, left,
                       to.width - from.width - left, cv::BORDER_REPLICATE);
  });
}

void dilate(const Buffer& image, int r) {
  guarded([&] {
    cv::Mat m = wrap(image);
    const cv::Mat disc =
        cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
    cv::dilate(m, m, disc, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
  });
}

void warpAffine(const Buffer& from, const Buffer& to, const double* m) {
  guarded([&] {
    const cv::Matx23d matrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    cv::Mat target = wrap(to);
    cv::warpAffine(wrap(from), target, matrix, target.size(), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
  });
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const CvModule::Runtime* qorCvRuntime() {
  static const CvModule::Runtime runtime{CvModule::kVersion, &blur,   &resize,
                                         &padEdges,          &dilate, &warpAffine};
  return &runtime;
}
