// The text layer painter: its bitmap's margins, the pill, the glow, the
// gradient, the cache key, the karaoke word at a time, and one raster for
// the same text on two clips.

#include "Engine/MotionRenderer/MotionRenderer.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Engine/MotionRenderer/TextPainter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace MotionRenderer;

MotionLayer titled(const QString& text, double sizeRel = 0.1) {
  MotionLayer l;
  l.kind = MotionLayer::Kind::text;
  l.text = text;
  l.sizeRel = sizeRel;
  l.fontName = QStringLiteral("Inter");
  l.fontWeight = QStringLiteral("bold");
  return l;
}

// A laid-out block of `w` × `h` at a fitted `size` without effects.
LaidOutText block(double w, double h, double size) {
  LaidOutText laid;
  laid.bounds = QRectF(0, 0, w, h);
  laid.fontSize = size;
  return laid;
}

TEST(TextPainter, TheBitmapHoldsTheTextAndItsEffectMargins) {
  struct Case {
    const char* name;
    std::function<void(MotionLayer&, LaidOutText&)> set;
    double px;
    double margin;
  };
  const Case cases[] = {
      {"no effects: margin 2 around 402 × 102", [](MotionLayer&, LaidOutText&) {}, 1, 2},
      {"pill padding 0.5 at 100 px",
       [](MotionLayer& l, LaidOutText&) {
         l.backgroundHex = QStringLiteral("#000000");
         l.backgroundPaddingRel = 0.5;
       },
       1, 52},
      {"an unreadable pill colour still pads",
       [](MotionLayer& l, LaidOutText&) {
         l.backgroundHex = QStringLiteral("black");
         l.backgroundPaddingRel = 0.5;
       },
       1, 52},
      {"padding held at 1.5",
       [](MotionLayer& l, LaidOutText&) {
         l.backgroundHex = QStringLiteral("#000000");
         l.backgroundPaddingRel = 4;
       },
       1, 152},
      {"glow 10 on 2160 lines reaches 40",
       [](MotionLayer& l, LaidOutText&) {
         l.glowColorHex = QStringLiteral("#FFFFFF");
         l.glowRadius = 10;
       },
       2, 42},
      {"a negative glow adds nothing",
       [](MotionLayer& l, LaidOutText&) {
         l.glowColorHex = QStringLiteral("#FFFFFF");
         l.glowRadius = -5;
       },
       2, 2},
      {"an unreadable glow adds nothing",
       [](MotionLayer& l, LaidOutText&) {
         l.glowColorHex = QStringLiteral("#FFF");
         l.glowRadius = 10;
       },
       2, 2},
      {"shadow: twice the blur plus the larger offset",
       [](MotionLayer&, LaidOutText& laid) {
         laid.shadow = TextShadow{Qt::black, 4, QPointF(3, -6)};
       },
       1, 16},
      {"the larger of glow and shadow",
       [](MotionLayer& l, LaidOutText& laid) {
         laid.shadow = TextShadow{Qt::black, 4, QPointF(3, -6)};
         l.glowColorHex = QStringLiteral("#FFFFFF");
         l.glowRadius = 3;
       },
       1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionLayer l = titled("x");
    LaidOutText laid = block(400, 100, 100);
    c.set(l, laid);
    const TextCanvas tc = textCanvas(l, laid, c.px);
    EXPECT_EQ(tc.rect, QRectF(c.margin, c.margin, 402, 102));
    EXPECT_EQ(tc.size, QSizeF(402 + 2 * c.margin, 102 + 2 * c.margin));
  }
}

// The pill reaches 50 px beyond the text block left and right and 35 px
// above and below at a padding of 0.5 and a fitted size of 100 px.
TEST(TextPainter, DrawsThePillAroundTheBlock) {
  MotionLayer l = titled("Pill", 0.1);
  l.backgroundHex = QStringLiteral("#000000");
  l.backgroundPaddingRel = 0.5;
  l.backgroundCornerRadiusRel = 0;
  const QSize canvas(1600, 1000);
  const std::optional<Picture> picture = textLayer(l, canvas, 0);
  const std::optional<LaidOutText> laid = layoutText(l, QSizeF(canvas), std::nullopt);
  ASSERT_TRUE(picture && laid);
  ASSERT_DOUBLE_EQ(laid->fontSize, 100);
  const QRectF rect = textCanvas(l, *laid, 1000 / 1080.0).rect;
  EXPECT_EQ(rect.left(), 52);
  const QImage& image = picture->image;
  EXPECT_EQ(image.size(), QSize(int(rect.width()) + 104, int(rect.height()) + 104));
  const int midY = int(rect.center().y());
  const int midX = int(rect.center().x());
  const auto alpha = [&](double x, double y) { return qAlpha(image.pixel(int(x), int(y))); };
  EXPECT_EQ(alpha(rect.left() - 49, midY), 255);
  EXPECT_EQ(alpha(rect.left() - 51, midY), 0);
  EXPECT_EQ(alpha(rect.right() + 49, midY), 255);
  EXPECT_EQ(alpha(rect.right() + 51, midY), 0);
  EXPECT_EQ(alpha(midX, rect.top() - 34), 255);
  EXPECT_EQ(alpha(midX, rect.top() - 36), 0);
  EXPECT_EQ(alpha(midX, rect.bottom() + 34), 255);
  EXPECT_EQ(alpha(midX, rect.bottom() + 36), 0);
}

struct Ink {
  double red = 0;
  double blue = 0;
};

// The mean colour of the opaque pixels of the rows [from, to).
Ink inkOf(const QImage& image, int from, int to) {
  Ink sum;
  int n = 0;
  for (int y = from; y < to; ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qAlpha(p) < 250) continue;
      sum.red += qRed(p);
      sum.blue += qBlue(p);
      ++n;
    }
  if (n) sum = {sum.red / n, sum.blue / n};
  return sum;
}

TEST(TextPainter, TheGradientRunsFromTheTextColourAtItsAngle) {
  MotionLayer l = titled("HI", 0.3);
  l.colorHex = QStringLiteral("#FF0000");
  l.gradientColorHex = QStringLiteral("#0000FF");
  l.gradientAngleDeg = 180;
  const std::optional<Picture> turned = textLayer(l, QSize(1920, 1080), 0);
  ASSERT_TRUE(turned);
  const QImage& image = turned->image;
  const int h = image.height();
  const Ink top = inkOf(image, 0, h / 2);
  const Ink bottom = inkOf(image, h / 2, h);
  EXPECT_GT(top.blue, top.red + 40);        // the gradient colour on top
  EXPECT_GT(bottom.red, bottom.blue + 40);  // the text colour at the bottom

  l.gradientAngleDeg = 0;
  const QImage upright = textLayer(l, QSize(1920, 1080), 0)->image;
  EXPECT_GT(inkOf(upright, 0, h / 2).red, inkOf(upright, 0, h / 2).blue + 40);

  // A gradient colour that does not read gives the plain text.
  l.gradientColorHex = QStringLiteral("blue");
  const QImage plain = textLayer(l, QSize(1920, 1080), 0)->image;
  l.gradientColorHex.reset();
  EXPECT_EQ(plain, textLayer(l, QSize(1920, 1080), 0)->image);
}

TEST(TextPainter, KeysNameEveryStyleAndTheKaraokeWord) {
  MotionLayer l = titled("Key");
  const QString upright = textKey(l, QSize(1920, 1080), std::nullopt);
  EXPECT_EQ(upright,
            "Key|1920x1080|0.1000|0.900|#F1ECE5|Inter|bold|-|0.000|-|0.60|12.0|0.0|6.0|-|3.0|-|"
            "1.00|0.35|0.22|center|1.00|-|0|-|24.0|0.60|-||-");
  l.italic = true;
  const QString italic = textKey(l, QSize(1920, 1080), std::nullopt);
  EXPECT_EQ(italic, QString(upright).replace("|bold|-|", "|bold|i|"));
  l.fontAxes = QMap<QString, double>{{"wght", 650.7}, {"opsz", 32}};
  EXPECT_TRUE(textKey(l, QSize(1920, 1080), std::nullopt).endsWith("|-|opsz=32,wght=650|-"));
  l.fontAxes = QMap<QString, double>{{"wght", std::nan("")}, {"slnt", 1e30}};
  EXPECT_TRUE(textKey(l, QSize(1920, 1080), std::nullopt).endsWith("|slnt=2147483647,wght=nan|-"));
  // The highlight colour follows an active word.
  EXPECT_TRUE(textKey(l, QSize(1920, 1080), 1).endsWith("|1|-"));
  l.karaokeColorHex = QStringLiteral("#FF0000");
  EXPECT_TRUE(textKey(l, QSize(1920, 1080), 1).endsWith("|1|#FF0000"));
}

TEST(TextPainter, TheLaterOfOverlappingKaraokeWordsIsActive) {
  MotionLayer l = titled("one two");
  l.karaoke = true;
  l.words = QList<MotionLayer::KaraokeWord>{{"one", 0, 1}, {"two", 0.8, 1.5}};
  struct Case {
    double time;
    std::optional<int> word;
  };
  for (const Case& c :
       {Case{0.5, 0}, Case{0.9, 1}, Case{1.5, std::nullopt}, Case{-0.1, std::nullopt}}) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(activeKaraokeWord(l, c.time), c.word);
  }
  l.karaoke = false;
  EXPECT_FALSE(activeKaraokeWord(l, 0.5));

  // The active word is drawn in the highlight colour.
  l.karaoke = true;
  l.colorHex = QStringLiteral("#FFFFFF");
  l.karaokeColorHex = QStringLiteral("#00FF00");
  const QImage lit = textLayer(l, QSize(1920, 1080), 0.9)->image;
  int green = 0;
  int white = 0;
  for (int y = 0; y < lit.height(); ++y)
    for (int x = 0; x < lit.width(); ++x) {
      const QRgb p = lit.pixel(x, y);
      if (qAlpha(p) < 250) continue;
      if (qGreen(p) > 240 && qRed(p) < 20) ++green;
      if (qRed(p) > 240 && qGreen(p) > 240) ++white;
    }
  EXPECT_GT(green, 500);
  EXPECT_GT(white, 500);
}

TEST(TextPainter, NothingWithoutText) {
  MotionLayer l = titled("");
  EXPECT_FALSE(textLayer(l, QSize(1920, 1080), 0));
  l.text.reset();
  EXPECT_FALSE(textLayer(l, QSize(1920, 1080), 0));
  EXPECT_TRUE(renderBitmap(QSizeF(0, 10), [](QPainter&) {}).isNull());
  EXPECT_TRUE(renderBitmap(QSizeF(40000, 10), [](QPainter&) {}).isNull());
  EXPECT_EQ(renderBitmap(QSizeF(10.2, 3), [](QPainter&) {}).size(), QSize(11, 3));
}

TEST(TextPainter, TheSameTextOnTwoClipsIsRasterisedOnce) {
  textCache().removeAllObjects();
  MotionLayer l = titled("Shared title");
  l.shadowColorHex = QStringLiteral("#000000");
  MotionSpec first;
  first.durationSeconds = 4;
  first.layers = {l};
  MotionSpec second = first;
  second.durationSeconds = 9;
  second.background = QStringLiteral("transparent");
  MotionLayer moved = l;
  moved.y = 0.8;
  moved.opacity = 0.5;
  second.layers = {moved};
  const qint64 before = textRasterCount();
  const std::optional<QImage> a = image(first, 0.5, QSize(1920, 1080), false, {});
  const std::optional<QImage> b = image(second, 3.0, QSize(1920, 1080), true, {});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(textRasterCount() - before, 1);
  // Both frames show it.
  EXPECT_GT(qAlpha(b->pixel(960, int(0.8 * 1080))), 0);

  // The font flush draws it again.
  fontsRegistered();
  EXPECT_EQ(textCache().totalCost(), 0);
  ASSERT_TRUE(image(first, 0.5, QSize(1920, 1080), false, {}));
  EXPECT_EQ(textRasterCount() - before, 2);
}

TEST(TextPainter, TheDropShadowFallsBelowTheInk) {
  MotionLayer l = titled("I", 0.3);
  l.colorHex = QStringLiteral("#FFFFFF");
  l.shadowColorHex = QStringLiteral("#FF0000");
  l.shadowOpacity = 1;
  l.shadowRadius = 0;
  l.shadowX = 0;
  l.shadowY = 30;
  const QImage image = textLayer(l, QSize(1920, 1080), 0)->image;
  // Down the middle column: white ink, then 30 px of red shadow below it.
  const int x = image.width() / 2;
  int lastWhite = -1;
  int lastRed = -1;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb p = image.pixel(x, y);
    if (qAlpha(p) < 250) continue;
    if (qBlue(p) > 240)
      lastWhite = y;
    else if (qRed(p) > 240)
      lastRed = y;
  }
  ASSERT_GT(lastWhite, 0);
  EXPECT_NEAR(lastRed - lastWhite, 30, 1.5);
}

}  // namespace
