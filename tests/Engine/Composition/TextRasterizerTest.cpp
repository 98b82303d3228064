#include "Engine/Composition/TextRasterizer.h"

#include <gtest/gtest.h>

namespace {

TextOverlay text(const QString& content, double x = 0.5, double y = 0.5) {
  TextOverlay t;
  t.content = content;
  t.fontSize = 20;
  t.colorHex = QStringLiteral("#FF8000");
  t.x = x;
  t.y = y;
  t.duration = 3;
  return t;
}

// Centre of the pixels at least half opaque.
QPointF inkCentre(const QImage& image) {
  double sx = 0, sy = 0, n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 200) {
        sx += x;
        sy += y;
        ++n;
      }
  return n ? QPointF(sx / n, sy / n) : QPointF(-1, -1);
}

TEST(TextRasterizer, KeyNamesEverythingTheDrawingDependsOn) {
  TextOverlay t = text(QStringLiteral("Hi"));
  t.fontSize = 48;
  t.y = 0.9;
  EXPECT_EQ(TextRasterizer::key(t, QSize(1920, 1080)),
            QStringLiteral("Hi|48.0|#FF8000|0.5|0.9|1920.0x1080.0"));
}

TEST(TextRasterizer, DrawsCentredOnItsPointInItsColour) {
  TextRasterizer::clearCache();
  const QImage centred = TextRasterizer::image(text(QStringLiteral("HHHH")), QSize(200, 100));
  ASSERT_EQ(centred.size(), QSize(200, 100));
  const QPointF c = inkCentre(centred);
  EXPECT_NEAR(c.x(), 100, 4);
  EXPECT_NEAR(c.y(), 50, 4);
  EXPECT_EQ(qAlpha(centred.pixel(2, 2)), 0);  // transparent elsewhere

  const QImage low = TextRasterizer::image(text(QStringLiteral("HHHH"), 0.5, 0.9), QSize(200, 100));
  EXPECT_NEAR(inkCentre(low).y(), 90, 4);

  // An unreadable colour draws white; a readable one draws itself.
  auto inkColour = [](const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qAlpha(image.pixel(x, y)) == 255) return QColor(image.pixel(x, y));
    return QColor();
  };
  EXPECT_EQ(inkColour(centred), QColor(255, 128, 0));
  TextOverlay bad = text(QStringLiteral("HHHH"));
  bad.colorHex = QStringLiteral("#FFF");
  EXPECT_EQ(inkColour(TextRasterizer::image(bad, QSize(200, 100))), QColor(Qt::white));
}

TEST(TextRasterizer, DrawnRectangleHoldsEveryPaintedPixel) {
  // The composer blends only this rectangle: ink or shadow outside it would
  // be lost.
  struct Case {
    const char* name;
    TextOverlay overlay;
    double fontSize;
  };
  const Case cases[] = {
      {"centred", text(QStringLiteral("Title")), 20},
      {"large with descenders and accents", text(QStringLiteral("Ågjpq ÉÇ")), 48},
      {"against the right and bottom edges", text(QStringLiteral("Edge"), 0.97, 0.97), 30},
      {"off the left edge", text(QStringLiteral("Gone left"), -0.05, 0.3), 24},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    c.overlay.fontSize = c.fontSize;
    const TextRasterizer::Drawn d = TextRasterizer::drawn(c.overlay, QSize(160, 90));
    ASSERT_FALSE(d.image.isNull());
    EXPECT_TRUE(d.image.rect().contains(d.bounds));
    EXPECT_EQ(d.image, TextRasterizer::image(c.overlay, QSize(160, 90)));
    int outside = 0;
    for (int y = 0; y < d.image.height(); ++y)
      for (int x = 0; x < d.image.width(); ++x)
        if (!d.bounds.contains(x, y) && qAlpha(d.image.pixel(x, y)) != 0) ++outside;
    EXPECT_EQ(outside, 0);
  }
}

TEST(TextRasterizer, CachesByKeyAndEmptiesPastSixtyFour) {
  TextRasterizer::clearCache();
  TextOverlay a = text(QStringLiteral("same"));
  TextOverlay b = a;
  b.id = QUuid::createUuid();
  b.start = 7;
  b.duration = 1;
  const QImage first = TextRasterizer::image(a, QSize(64, 32));
  const QImage second = TextRasterizer::image(b, QSize(64, 32));
  EXPECT_EQ(first.constBits(), second.constBits());  // drawn once, shared
  EXPECT_EQ(TextRasterizer::cachedCount(), 1);

  TextRasterizer::clearCache();
  for (int i = 1; i <= 65; ++i) TextRasterizer::image(text(QString::number(i)), QSize(32, 16));
  EXPECT_EQ(TextRasterizer::cachedCount(), 65);
  TextRasterizer::image(text(QStringLiteral("66th")), QSize(32, 16));
  EXPECT_EQ(TextRasterizer::cachedCount(), 1);
}

}  // namespace
