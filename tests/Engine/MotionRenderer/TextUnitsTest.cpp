// The letters painter (letters rising in one after another from cached
// glyphs) and the units painter (crops of the styled text block posed from
// `unitFrom`).

#include "Engine/MotionRenderer/LettersPainter.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/MotionRenderer/UnitsPainter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace MotionRenderer;

const QSize kCanvas(1000, 1000);  // 0.1 of the height is 100 px

MotionLayer titled(const QString& text, double sizeRel = 0.1) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = text;
  l.sizeRel = sizeRel;
  l.fontName = QStringLiteral("Inter");
  l.fontWeight = QStringLiteral("bold");
  l.colorHex = QStringLiteral("#FFFFFF");
  return l;
}

// The first row and the largest alpha of the ink within columns [x0, x1).
struct Column {
  int top = -1;
  int maxAlpha = 0;
};
Column inkIn(const QImage& image, int x0, int x1) {
  Column c;
  for (int y = 0; y < image.height(); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, image.width()); ++x) {
      const int a = qAlpha(image.pixel(x, y));
      if (a > 8 && c.top < 0) c.top = y;
      c.maxAlpha = std::max(c.maxAlpha, a);
    }
  return c;
}

TEST(LettersPainter, DeliveryLettersTimesItsOwnStagger) {
  MotionLayer l = titled("Hi");
  l.delivery = QStringLiteral("letters");
  l.deliveryStartSec = 2;
  const LetterTiming t = letterTiming(l);
  EXPECT_DOUBLE_EQ(t.stagger, 0.053);
  EXPECT_DOUBLE_EQ(t.start, 2);
  l.letterStartSec = 0.5;
  l.letterStaggerSec = 0.2;
  EXPECT_DOUBLE_EQ(letterTiming(l).start, 0.5);
  EXPECT_DOUBLE_EQ(letterTiming(l).stagger, 0.2);
  l.delivery.reset();
  l.letterRise = -1;
  EXPECT_DOUBLE_EQ(letterTiming(l).rise, 0);
}

// "A B", stagger 0.1, duration 0.3, at 0.25: the B (index 2) has e = 0.05
// / 0.3, drawn at that alpha with 0.83³ of its rise still below its
// resting place; the A, 0.25 / 0.3 of the way in, is nearly there.
TEST(LettersPainter, LettersRiseAndFadeInOneAfterAnother) {
  MotionLayer l = titled("A B");
  l.letterStaggerSec = 0.1;
  l.letterDurSec = 0.3;
  l.letterRise = 0.5;
  const LetterTiming t = letterTiming(l);
  const double eA = letterProgress(t, 0, 0.25);
  EXPECT_NEAR(eA, 0.25 / 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(letterProgress(t, 0, 0.3), 1);
  const double e = letterProgress(t, 2, 0.25);
  EXPECT_NEAR(e, 0.05 / 0.3, 1e-12);
  EXPECT_NEAR(1 - std::pow(1 - e, 3), 0.42, 0.005);

  const std::optional<Picture> picture = lettersLayer(l, kCanvas, 0.25);
  ASSERT_TRUE(picture);
  const QImage& image = picture->image;
  const ResolvedFont font = resolvedFont(l.fontName, l.fontWeight, false, 100, std::nullopt);
  const std::optional<LaidOutText> line = layoutLine(font, "A B", 0, Qt::white);
  ASSERT_TRUE(line);
  const int bStart = int(line->caretX(0, 2));
  const Column a = inkIn(image, 0, int(line->caretX(0, 1)));
  const Column b = inkIn(image, bStart, image.width());
  EXPECT_NEAR(a.maxAlpha, 255 * eA, 3);
  EXPECT_NEAR(b.maxAlpha, 255 * e, 3);
  EXPECT_NEAR(b.top - a.top, (std::pow(1 - e, 3) - std::pow(1 - eA, 3)) * 100 * 0.5, 1.5);
  // At rest both stand on one line.
  const QImage still = lettersLayer(l, kCanvas, 5)->image;
  EXPECT_EQ(inkIn(still, 0, int(line->caretX(0, 1))).maxAlpha, 255);
  EXPECT_NEAR(inkIn(still, bStart, still.width()).top, inkIn(still, 0, bStart).top, 1);
  // The glyphs were cached under their key.
  EXPECT_TRUE(glyphCache().object(glyphKey(l, "B", 100)));
  EXPECT_TRUE(glyphKey(l, "B", 100.7).startsWith("glyph|B|100|#FFFFFF|Inter|bold|false|"));
  // Nothing of a letter that has not started.
  EXPECT_EQ(inkIn(lettersLayer(l, kCanvas, 0.05)->image, bStart, image.width()).top, -1);
}

TEST(LettersPainter, TheRiseMakesTheCanvasTaller) {
  MotionLayer l = titled("Rise");
  const ResolvedFont font = resolvedFont(l.fontName, l.fontWeight, false, 100, std::nullopt);
  const double L = layoutLine(font, "Rise", 0, Qt::white)->lineHeight;
  struct Case {
    double rise;
    double extra;
  };
  for (const Case& c : {Case{0.5, 54}, Case{0, 4}, Case{-1, 4}}) {
    SCOPED_TRACE(c.rise);
    l.letterRise = c.rise;
    l.letterStaggerSec = 0.1;
    const std::optional<Picture> p = lettersLayer(l, kCanvas, 5);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->image.height(), int(std::ceil(L + c.extra)));
  }
  EXPECT_FALSE(lettersLayer(titled(""), kCanvas, 1));
}

TEST(UnitsPainter, WordCropsMeetHalfwayAcrossTheGap) {
  MotionLayer l = titled("ONE TWO");
  l.unit = QStringLiteral("word");
  const std::optional<QList<Tile>> tiles = unitTiles(l, kCanvas);
  const std::optional<Picture> base = textLayer(l, kCanvas, 0);
  ASSERT_TRUE(tiles && base);
  ASSERT_EQ(tiles->size(), 2);
  const QRectF E = base->extent();
  const QList<QRectF> crops = unitCrops(*tiles, E);
  const double mid = (tiles->at(0).glyph.right() + tiles->at(1).glyph.left()) / 2;
  EXPECT_GT(tiles->at(1).glyph.left(), tiles->at(0).glyph.right() + 10);  // the space
  EXPECT_EQ(crops.at(0), QRectF(E.left(), E.top(), mid - E.left(), E.height()));
  EXPECT_EQ(crops.at(1), QRectF(mid, E.top(), E.right() - mid, E.height()));
}

TEST(UnitsPainter, LineCropsRunBetweenTheirLines) {
  MotionLayer l = titled("first\nsecond\nthird");
  l.unit = QStringLiteral("line");
  const std::optional<QList<Tile>> tiles = unitTiles(l, kCanvas);
  const std::optional<Picture> base = textLayer(l, kCanvas, 0);
  ASSERT_TRUE(tiles && base);
  ASSERT_EQ(tiles->size(), 3);
  const QRectF E = base->extent();
  const QList<QRectF> crops = unitCrops(*tiles, E);
  const Tile& middle = tiles->at(1);
  EXPECT_EQ(crops.at(0).top(), E.top());
  EXPECT_EQ(crops.at(0).bottom(), tiles->at(0).lineBottom);
  EXPECT_EQ(crops.at(1).top(), middle.lineTop);
  EXPECT_EQ(crops.at(1).bottom(), middle.lineBottom);
  EXPECT_EQ(crops.at(2).top(), tiles->at(2).lineTop);
  EXPECT_EQ(crops.at(2).bottom(), E.bottom());
  for (const QRectF& c : crops) {
    EXPECT_EQ(c.left(), E.left());
    EXPECT_EQ(c.right(), E.right());
  }
}

TEST(UnitsPainter, UnitsOfEachKind) {
  struct Case {
    const char* name;
    QString text;
    QString unit;
    int tiles;
  };
  const Case cases[] = {
      {"letters skip spaces", "ab c", "letter", 3},
      {"words", "one  two three", "word", 3},
      {"an unknown unit is words", "one two", "glyph", 2},
      {"an emoji separates words", QString("ab") + QString::fromUtf8("\xF0\x9F\x98\x80") + "cd",
       "word", 2},
      {"lines", "a\nb", "line", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = titled(c.text);
    l.unit = c.unit;
    const std::optional<QList<Tile>> tiles = unitTiles(l, kCanvas);
    ASSERT_TRUE(tiles);
    EXPECT_EQ(tiles->size(), c.tiles);
  }
}

TEST(UnitsPainter, StartTimes) {
  MotionLayer l = titled("a b c d e");
  l.unit = QStringLiteral("word");
  l.unitStaggerSec = 0.1;
  l.unitTimes = QList<double>{0, 0.5};
  const QList<double> times = unitStartTimes(l, 5);
  const QList<double> want{0, 0.5, 0.6, 0.7, 0.8};
  ASSERT_EQ(times.size(), 5);
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(times.at(k), want.at(k), 1e-12);
  // Karaoke starts for words, else the stagger from unitStartSec.
  l.unitTimes.reset();
  l.words = QList<MotionLayer::KaraokeWord>{{"a", 1, 2}, {"b", 3, 4}};
  l.unitStartSec = 2;
  EXPECT_EQ(unitStartTimes(l, 3), (QList<double>{1, 3, 2.2}));
  l.unit = QStringLiteral("letter");
  l.unitStaggerSec.reset();
  EXPECT_EQ(unitStartTimes(l, 2), (QList<double>{2, 2.03}));
}

TEST(UnitsPainter, ScaleRampsGeometricallyForLargeSteps) {
  EXPECT_NEAR(unitScale(3, 0.5), std::sqrt(3.0), 1e-12);
  EXPECT_NEAR(unitScale(1.0 / 3, 0.5), std::sqrt(1.0 / 3), 1e-12);
  EXPECT_NEAR(unitScale(1.2, 0.5), 1.1, 1e-12);
  EXPECT_NEAR(unitScale(3, 1), 1, 1e-12);
  EXPECT_NEAR(unitScale(0, 0), 0.001, 1e-12);
}

TEST(UnitsPainter, UnitsComeToRestOnTheStyledBlock) {
  MotionLayer l = titled("Rest here now");
  l.unit = QStringLiteral("word");
  l.backgroundHex = QStringLiteral("#202020");
  const std::optional<Picture> base = textLayer(l, kCanvas, 10);
  ASSERT_TRUE(base);
  // Before the first unit starts nothing shows (they leave transparent).
  const std::optional<BoxedPicture> start = unitsLayer(l, kCanvas, 0);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->box, base->extent());
  const QImage& first = start->picture.image;
  bool any = false;
  for (int y = 0; y < first.height() && !any; ++y)
    for (int x = 0; x < first.width() && !any; ++x) any = qAlpha(first.pixel(x, y)) != 0;
  EXPECT_FALSE(any);
  // Long after, the units put the block back together, seam for seam.
  const std::optional<BoxedPicture> rest = unitsLayer(l, kCanvas, 10);
  ASSERT_TRUE(rest);
  EXPECT_EQ(rest->box, base->extent());
  const QPoint at = rest->picture.toLocal.inverted().map(QPointF(0, 0)).toPoint();
  const QImage back = rest->picture.image.copy(QRect(at, base->image.size()));
  int worst = 0;
  for (int y = 0; y < back.height(); ++y)
    for (int x = 0; x < back.width(); ++x) {
      const QRgb p = back.pixel(x, y);
      const QRgb q = base->image.pixel(x, y);
      worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q))});
    }
  EXPECT_LE(worst, 1);
  // The picture reaches beyond the box by the units' travel.
  EXPECT_GT(rest->picture.extent().height(), base->extent().height() + 100);
}

TEST(UnitsPainter, AUnitAlmostTransparentIsNotDrawn) {
  MotionLayer l = titled("Ghost");
  l.unit = QStringLiteral("word");
  l.unitFrom = MotionLayer::UnitPose{};
  l.unitFrom->opacity = 0.0005;
  const std::optional<BoxedPicture> p = unitsLayer(l, kCanvas, 0);
  ASSERT_TRUE(p);
  const QImage& image = p->picture.image;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
  l.unitFrom->opacity = 0.5;
  EXPECT_GT(inkIn(unitsLayer(l, kCanvas, 0)->picture.image, 0, 100000).maxAlpha, 100);
}

}  // namespace
