#include "QorPixels/Records.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using QorPixels::RGB;

TEST(PixelRecords, HexReadsSixDigitsWithOneOptionalHash) {
  struct Case {
    const char* text;
    std::optional<RGB> want;
  } cases[] = {
      {"#1a2B3c", RGB{26, 43, 60}}, {"1A2B3C", RGB{26, 43, 60}},
      {"#000000", RGB{0, 0, 0}},    {"ffffff", RGB{255, 255, 255}},
      {"##1a2b3c", std::nullopt},   {"#1a2b3", std::nullopt},
      {"#1a2b3c4", std::nullopt},   {"#1a2b3G", std::nullopt},
      {"+12345", std::nullopt},     {" 1a2b3c", std::nullopt},
      {"0x1a2b", std::nullopt},     {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RGB::fromHex(c.text), c.want);
  }
}

TEST(PixelRecords, HexWritesUpperCaseAndDistanceIsEuclidean) {
  EXPECT_EQ((RGB{255, 128, 0}).hex(), "#FF8000");
  EXPECT_EQ((RGB{0, 10, 171}).hex(), "#000AAB");
  EXPECT_EQ(RGB::fromHex((RGB{18, 52, 86}).hex()), (RGB{18, 52, 86}));
  EXPECT_DOUBLE_EQ((RGB{0, 0, 0}).distance(RGB{3, 4, 0}), 5.0);
  EXPECT_DOUBLE_EQ((RGB{3, 4, 0}).distance(RGB{0, 0, 0}), 5.0);
}

TEST(PixelRecords, RoundingTakesHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(QorPixels::roundTo(0.125, 2), 0.13);
  EXPECT_DOUBLE_EQ(QorPixels::roundTo(-0.125, 2), -0.13);
  EXPECT_DOUBLE_EQ(QorPixels::roundTo(2.0, 2), 2.0);
  EXPECT_DOUBLE_EQ(QorPixels::roundTo(0.00025, 4), 0.0003);
}

}  // namespace
