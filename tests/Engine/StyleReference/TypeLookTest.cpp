// The look of one text box: the smallest box measured, the ink-share gate
// on both sides, the weight and width classes at their clamps, capitals,
// panel colour only on a flat border, and the position from the top.

#include "Engine/StyleReference/TypeLook.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using StyleReference::typeLook;

// A w × h frame of `ground` with `ink` pixels of `inkColour` filled row by
// row inside a one-pixel margin (the border stays ground).
QImage inkedFrame(int w, int h, int ink, QColor inkColour = Qt::white, QColor ground = Qt::black) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(ground);
  int left = ink;
  for (int y = 1; y < h - 1 && left > 0; ++y)
    for (int x = 1; x < w - 1 && left > 0; ++x, --left) image.setPixelColor(x, y, inkColour);
  return image;
}

const QRectF kWholeBox(0, 0, 1, 1);

}  // namespace

TEST(TypeLookTest, TheInkShareGateIsStrictOnBothSides) {
  // 50 × 20 = 1000 pixels: 2 % is 20, 75 % is 750.
  struct Case {
    int ink;
    bool look;
  };
  for (const Case c : {Case{20, false}, Case{21, true}, Case{750, false}, Case{749, true}}) {
    const std::optional<StyleReference::TypeLook> look =
        typeLook(inkedFrame(50, 20, c.ink), kWholeBox, "Hi");
    EXPECT_EQ(look.has_value(), c.look) << c.ink << " ink pixels";
  }
}

TEST(TypeLookTest, WeightClassIsTheInkShareClamped) {
  const auto weight = [](int ink) {
    return typeLook(inkedFrame(50, 20, ink), kWholeBox, "Word")->weightClass;
  };
  EXPECT_EQ(weight(475), 9);  // 9.5 → 10 → 9
  EXPECT_EQ(weight(21), 1);   // 0.42 → 0 → 1
  EXPECT_EQ(weight(250), 5);
}

TEST(TypeLookTest, TheSmallestBoxIsTwelveByEightPixels) {
  // 256 × 128: a box of 11/256 × 8/128 rounds out to 11 × 8.
  QImage frame = inkedFrame(256, 128, 0);
  for (int y = 60; y < 68; ++y)
    for (int x = 100; x < 112; ++x)
      if ((x + y) % 3 == 0) frame.setPixelColor(x, y, Qt::white);
  const auto box = [](int wide) {
    return QRectF(100.0 / 256, 1 - 68.0 / 128, wide / 256.0, 8.0 / 128);
  };
  EXPECT_FALSE(typeLook(frame, box(11), "Sign").has_value());
  EXPECT_TRUE(typeLook(frame, box(12), "Sign").has_value());
  EXPECT_FALSE(typeLook(frame, QRectF(100.0 / 256, 1 - 68.0 / 128, 12 / 256.0, 7.0 / 128), "Sign")
                   .has_value());
}

TEST(TypeLookTest, WhiteOnAFlatBarAndTextOverABusyPicture) {
  const auto flat = typeLook(inkedFrame(50, 20, 300, QColor(250, 250, 250), QColor(10, 10, 10)),
                             kWholeBox, "NEWS");
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->colorHex, "#FAFAFA");
  EXPECT_EQ(flat->backgroundHex, "#0A0A0A");

  // A border of stripes: its spread is far above 40.
  QImage busy = inkedFrame(50, 20, 300, Qt::white, QColor(40, 40, 40));
  for (int x = 0; x < 50; x += 2) {
    busy.setPixelColor(x, 0, QColor(120, 120, 120));
    busy.setPixelColor(x, 19, QColor(120, 120, 120));
  }
  const auto over = typeLook(busy, kWholeBox, "NEWS");
  ASSERT_TRUE(over);
  EXPECT_FALSE(over->backgroundHex.has_value());
  EXPECT_EQ(over->colorHex, "#FFFFFF");
}

TEST(TypeLookTest, CapitalsCountLettersOnly) {
  const QImage frame = inkedFrame(50, 20, 300);
  struct Case {
    const char* text;
    bool upper;
  };
  for (const Case c : {Case{"ABCD12", true}, Case{"Abcd", false}, Case{"1234", false},
                       Case{"ÉTÉ À", true}, Case{"ABCDe", false}}) {
    EXPECT_EQ(typeLook(frame, kWholeBox, c.text)->uppercase, c.upper) << c.text;
  }
}

TEST(TypeLookTest, WidthClassCountsNonBlankCharactersAndPositionIsFromTheTop) {
  // 50 × 20 box: 11 × 50 / c / 20.
  const QImage frame = inkedFrame(50, 20, 300);
  EXPECT_EQ(typeLook(frame, kWholeBox, "ab")->widthClass, 10);     // 13.75 → 10
  EXPECT_EQ(typeLook(frame, kWholeBox, "abcd e")->widthClass, 6);  // 5 characters: 5.5 → 6
  EXPECT_EQ(typeLook(frame, kWholeBox, "   ")->widthClass, 10);    // counts as one

  QImage tall = inkedFrame(256, 256, 0);
  for (int y = 14; y < 38; ++y)
    for (int x = 20; x < 200; ++x)
      if (x % 4 == 0) tall.setPixelColor(x, y, Qt::white);
  // midY 0.9 in recogniser coordinates: the box's centre near the top.
  const QRectF box(0.05, 0.85, 0.8, 0.1);
  const auto look = typeLook(tall, box, "Top line");
  ASSERT_TRUE(look);
  EXPECT_DOUBLE_EQ(look->y, 0.1);
  EXPECT_DOUBLE_EQ(look->heightFrac, 0.1);
  EXPECT_EQ(look->sampleText, "Top line");
}
