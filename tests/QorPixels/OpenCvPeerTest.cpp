// The pixel module against OpenCV on random masks: component counts, boxes
// and areas against connectedComponentsWithStats (8-connectivity); erosion
// against a 3 × 3 cross with a cleared outside, dilation against a 3 × 3
// rectangle. OpenCV is linked by this test binary only.

#include "QorPixels/Mask.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

namespace {

using QorPixels::Mask;

struct RandomMaskCase {
  const char* name;
  int width, height;
  double density;  // share of seed pixels
  int grow;        // dilations of the seeds, for larger and joined blobs
};

const RandomMaskCase kRandomMasks[] = {
    {"sparse specks", 97, 61, 0.05, 0},   {"dense noise", 64, 64, 0.45, 0},
    {"joined blobs", 320, 180, 0.004, 2}, {"one-row frame", 300, 1, 0.5, 0},
    {"full-ish frame", 160, 90, 0.6, 1},
};

Mask randomMask(const RandomMaskCase& c, unsigned seed) {
  std::mt19937 random(seed);
  std::bernoulli_distribution on(c.density);
  Mask mask(c.width, c.height);
  for (uint8_t& bit : mask.bits) bit = on(random) ? 1 : 0;
  for (int i = 0; i < c.grow; ++i) mask = mask.dilated();
  return mask;
}

cv::Mat matOf(const Mask& mask) {
  cv::Mat mat(mask.height(), mask.width(), CV_8U);
  std::copy(mask.bits.begin(), mask.bits.end(), mat.data);
  return mat;
}

std::vector<uint8_t> bitsOf(const cv::Mat& mat) {
  std::vector<uint8_t> bits(mat.data, mat.data + mat.total());
  for (uint8_t& b : bits) b = b ? 1 : 0;
  return bits;
}

using Stats = std::tuple<int, int, int, int, int>;  // left, top, width, height, area

TEST(PixelPeer, ComponentsMatchConnectedComponentsWithStats) {
  for (const RandomMaskCase& c : kRandomMasks) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      const Mask mask = randomMask(c, seed);
      std::vector<Stats> ours;
      for (const QorPixels::Blob& b : mask.components(1))
        ours.emplace_back(b.minX, b.minY, b.boxW(), b.boxH(), int(b.area));
      cv::Mat labels, stats, centroids;
      const int n =
          cv::connectedComponentsWithStats(matOf(mask), labels, stats, centroids, 8, CV_32S);
      std::vector<Stats> theirs;
      for (int label = 1; label < n; ++label)
        theirs.emplace_back(
            stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
            stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT),
            stats.at<int>(label, cv::CC_STAT_AREA));
      std::sort(ours.begin(), ours.end());
      std::sort(theirs.begin(), theirs.end());
      EXPECT_EQ(ours.size(), theirs.size());
      EXPECT_EQ(ours, theirs);
    }
  }
}

TEST(PixelPeer, ErosionAndDilationMatchOpenCv) {
  const cv::Mat cross = cv::getStructuringElement(cv::MORPH_CROSS, cv::Size(3, 3));
  const cv::Mat rect = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  for (const RandomMaskCase& c : kRandomMasks) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << " seed " << seed);
      const Mask mask = randomMask(c, seed);
      cv::Mat eroded, dilated;
      // Outside the frame counts as clear, so border pixels never survive.
      cv::erode(matOf(mask), eroded, cross, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                cv::Scalar(0));
      cv::dilate(matOf(mask), dilated, rect);
      EXPECT_EQ(mask.eroded().bits, bitsOf(eroded));
      EXPECT_EQ(mask.dilated().bits, bitsOf(dilated));
    }
  }
}

}  // namespace
