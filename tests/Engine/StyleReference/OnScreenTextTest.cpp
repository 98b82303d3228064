// Which recognised lines count as read, and the typography summary of
// frames whose lines are given: coverage, samples, the prominent line,
// persistence and the dense share.

#include "Engine/StyleReference/OnScreenText.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using TextRecognizer::Line;

Line textLine(QString text, QRectF box, double confidence = 0.9, double words = 0.9) {
  return Line{box, std::move(text), confidence, words};
}

// A frame whose every listed box is striped white on black, so that each
// line has a measurable look.
QImage stripedFrame(const QList<Line>& lines) {
  QImage image(640, 360, QImage::Format_RGBA8888);
  image.fill(Qt::black);
  for (const Line& l : lines) {
    const int x0 = int(l.box.left() * 640), x1 = int(l.box.right() * 640);
    const int y0 = int((1 - l.box.bottom()) * 360), y1 = int((1 - l.box.top()) * 360);
    for (int y = y0 + 2; y < y1 - 2; ++y)
      for (int x = x0 + 2; x < x1 - 2; x += 3) image.setPixelColor(x, y, Qt::white);
  }
  return image;
}

StyleReference::Typography summaryOf(const QList<QList<Line>>& frames) {
  QList<QImage> images;
  for (const QList<Line>& f : frames) images.append(stripedFrame(f));
  return StyleReference::typographyOf(images, frames);
}

QRectF lineBox(double y, double h = 0.05, double x = 0.1, double w = 0.5) {
  return QRectF(x, y, w, h);
}

}  // namespace

TEST(OnScreenTextTest, LinesOutsideTheLimitsAreNotRead) {
  struct Case {
    const char* name;
    Line read;
    double floor;
    bool kept;
  };
  const QList<Case> cases{
      {"ordinary", textLine("Hello", lineBox(0.5)), 0.5, true},
      {"0.012 high", textLine("Hello", lineBox(0.5, 0.012)), 0.5, false},
      {"0.0121 high", textLine("Hello", lineBox(0.5, 0.0121)), 0.5, true},
      {"0.35 high", textLine("Hello", lineBox(0.3, 0.35)), 0.5, false},
      {"0.98 wide", textLine("Hello", lineBox(0.5, 0.05, 0.01, 0.98)), 0.5, false},
      {"two letters", textLine("AB 1234567", lineBox(0.5)), 0.5, false},
      {"three letters", textLine("A1B2C3", lineBox(0.5)), 0.5, true},
      {"0.45 for the summaryOf", textLine("Hello", lineBox(0.5), 0.45),
       StyleReference::kSummaryFloor, false},
      {"0.45 for the systems", textLine("Hello", lineBox(0.5), 0.45), StyleReference::kSystemsFloor,
       true},
      {"words lineBox 0.4", textLine("Hello", lineBox(0.5), 0.9, 0.4), 0.4, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StyleReference::keepsLine(c.read, c.floor), c.kept) << c.name;
}

TEST(OnScreenTextTest, AStillWithTextIsCoveredWithoutPersistence) {
  const auto t = summaryOf({{textLine("HELLO WORLD", lineBox(0.4, 0.1))}});
  EXPECT_DOUBLE_EQ(t.coverage, 1);
  EXPECT_FALSE(t.persistence.has_value());
  EXPECT_EQ(t.denseTextRatio, 0.0);
  EXPECT_EQ(t.sampleStrings, QStringList{"HELLO WORLD"});
  EXPECT_DOUBLE_EQ(t.upperCaseRatio, 1);
  EXPECT_DOUBLE_EQ(t.meanLineHeight, 0.1);
  EXPECT_DOUBLE_EQ(t.meanY, 0.55);
  ASSERT_TRUE(t.look.has_value());
  EXPECT_EQ(t.look->sampleText, "HELLO WORLD");
  EXPECT_FALSE(t.systems.has_value());
}

TEST(OnScreenTextTest, ASixLineFrameCountsButGivesNoSamples) {
  QList<Line> six;
  for (int i = 0; i < 6; ++i)
    six.append(textLine(QStringLiteral("Row %1 text").arg(i), lineBox(0.1 + 0.12 * i)));
  const auto t = summaryOf({six});
  EXPECT_DOUBLE_EQ(t.coverage, 1);
  EXPECT_DOUBLE_EQ(t.meanLineHeight, 0.05);
  EXPECT_EQ(t.denseTextRatio, 1.0);
  EXPECT_TRUE(t.sampleStrings.isEmpty());
  EXPECT_FALSE(t.look.has_value());

  QList<Line> five = six.mid(0, 5);
  const auto f = summaryOf({five});
  EXPECT_EQ(f.denseTextRatio, 1.0);
  EXPECT_EQ(f.sampleStrings.size(), 5);
  EXPECT_TRUE(f.look.has_value());
}

TEST(OnScreenTextTest, PersistenceDenseShareAndDistinctSamples) {
  const Line caption = textLine("Same caption", lineBox(0.1));
  const QList<Line> none;
  EXPECT_EQ(summaryOf({{caption}, none, {caption}}).persistence, 0.0);
  EXPECT_EQ(summaryOf({{caption}, {caption}, {caption}}).persistence, 1.0);
  EXPECT_DOUBLE_EQ(summaryOf({{caption}, none, none}).coverage, 0.333);

  QList<QList<Line>> ten(10, {caption});
  EXPECT_EQ(summaryOf(ten).sampleStrings, QStringList{"Same caption"});

  // Tallest first, at most 8.
  QList<QList<Line>> many;
  for (int i = 0; i < 10; ++i)
    many.append({textLine(QStringLiteral("Line number %1").arg(i), lineBox(0.4, 0.02 + 0.01 * i))});
  const auto t = summaryOf(many);
  ASSERT_EQ(t.sampleStrings.size(), 8);
  EXPECT_EQ(t.sampleStrings.first(), "Line number 9");
  EXPECT_EQ(t.sampleStrings.last(), "Line number 2");

  const auto empty = summaryOf({});
  EXPECT_EQ(empty.coverage, 0);
  EXPECT_FALSE(empty.persistence || empty.denseTextRatio || empty.look);
}

TEST(OnScreenTextTest, OfEqualScoresTheFirstLineReadStaysProminent) {
  const auto t = summaryOf({{textLine("First title", lineBox(0.6, 0.1), 0.8)},
                            {textLine("Second title", lineBox(0.2, 0.1), 0.8)},
                            {textLine("Smaller one", lineBox(0.4, 0.05), 0.99)}});
  ASSERT_TRUE(t.look.has_value());
  EXPECT_EQ(t.look->sampleText, "First title");
}
