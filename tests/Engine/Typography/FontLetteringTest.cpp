// Ink masks of text-line crops, and the specimen files.
#include "Engine/Typography/FontMatch.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

using FontMatch::Mask;

namespace {

Mask blank(int w, int h) { return Mask{w, h, std::vector<float>(size_t(w) * h, 0.0f)}; }

void fill(Mask& m, QRect r, float v = 1.0f) {
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) m.values[size_t(y) * m.width + x] = v;
}

// A line of lettering in `ink` on `paper`.
QImage lettering(const QString& text, QColor ink, QColor paper, QSize size = QSize(420, 90)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(paper);
  QPainter p(&image);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(48);
  p.setFont(f);
  p.setPen(ink);
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, text);
  return image;
}

}  // namespace

TEST(FontLetteringTest, SmallOrUniformCropsGiveNoMask) {
  struct Case {
    const char* name;
    QSize size;
  };
  for (const Case& c : {Case{"11 x 40", QSize(11, 40)}, Case{"40 x 7", QSize(40, 7)}}) {
    SCOPED_TRACE(c.name);
    QImage crop = lettering(QStringLiteral("A"), Qt::black, Qt::white, c.size);
    EXPECT_FALSE(FontMatch::inkMask(crop).has_value());
  }
  QImage uniform(200, 60, QImage::Format_RGB32);
  uniform.fill(QColor(90, 120, 30));
  EXPECT_FALSE(FontMatch::inkMask(uniform).has_value());
}

TEST(FontLetteringTest, HexColoursParseOnlyInTheSixDigitForm) {
  EXPECT_EQ(FontMatch::parseHex(QStringLiteral("  #ffffff ")), (FontMatch::Rgb{255, 255, 255}));
  EXPECT_EQ(FontMatch::parseHex(QStringLiteral("\t1A2b3C")), (FontMatch::Rgb{0x1a, 0x2b, 0x3c}));
  for (const char* bad : {"#fff", "white", "#12345g", "#1234567", "", "#ffffff\n", "#0x1234"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(FontMatch::parseHex(QString::fromLatin1(bad)).has_value());
  }
}

TEST(FontLetteringTest, MasksHoldInkWhateverThePolarity) {
  const QImage dark = lettering(QStringLiteral("Harbour"), Qt::black, Qt::white);
  const QImage light = lettering(QStringLiteral("Harbour"), Qt::white, QColor(20, 30, 60));
  const std::optional<Mask> a = FontMatch::inkMask(dark);
  const std::optional<Mask> b = FontMatch::inkMask(light, QStringLiteral("#FFFFFF"));
  const std::optional<Mask> c = FontMatch::inkMask(light);
  ASSERT_TRUE(a && b && c);
  EXPECT_LT(a->width, dark.width());  // margins trimmed
  for (const Mask* m : {&*a, &*b, &*c}) {
    double ink = 0;
    for (float v : m->values) ink += v;
    EXPECT_GT(ink / m->values.size(), 0.1);  // the letters, not the background
    EXPECT_LT(ink / m->values.size(), 0.6);
  }
  EXPECT_GT(FontMatch::correlation(*a, *b, 48), 0.9);
}

TEST(FontLetteringTest, GlyphsOnlyDropsWhatIsNotOnTheLine) {
  // Three letters on a line, a tall bar, a mark far below, a faint edge
  // pixel touching a letter and a faint one floating alone.
  Mask m = blank(80, 60);
  fill(m, QRect(2, 20, 6, 10));
  fill(m, QRect(12, 20, 6, 10));
  fill(m, QRect(22, 20, 6, 10));
  fill(m, QRect(40, 0, 3, 60));  // taller than 2.2 letters
  fill(m, QRect(60, 50, 8, 6));  // centre 2.5 letter heights below
  fill(m, QRect(8, 25, 1, 1), 0.3f);
  fill(m, QRect(70, 5, 1, 1), 0.3f);
  const Mask out = FontMatch::glyphsOnly(m);
  EXPECT_EQ(out.at(3, 21), 1.0f);
  EXPECT_EQ(out.at(41, 5), 0.0f);
  EXPECT_EQ(out.at(62, 52), 0.0f);
  EXPECT_EQ(out.at(8, 25), 0.3f);
  EXPECT_EQ(out.at(70, 5), 0.0f);

  Mask two = blank(40, 20);
  fill(two, QRect(2, 2, 5, 10));
  fill(two, QRect(20, 2, 5, 16));
  fill(two, QRect(35, 19, 1, 1), 0.2f);
  EXPECT_EQ(FontMatch::glyphsOnly(two), two);
}

TEST(FontLetteringTest, TrimmingNeedsAtLeastFiveByFive) {
  Mask thin = blank(30, 20);
  fill(thin, QRect(3, 8, 20, 4));  // 4 px high
  EXPECT_FALSE(FontMatch::trimmed(thin).has_value());
  EXPECT_FALSE(FontMatch::trimmed(blank(30, 20)).has_value());
  Mask block = blank(30, 20);
  fill(block, QRect(3, 8, 20, 5));
  const std::optional<Mask> t = FontMatch::trimmed(block);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 20);
  EXPECT_EQ(t->height, 5);
}

TEST(FontLetteringTest, GrownRectsPadTheBoxAndStayInside) {
  // A box from 10 % to 50 % across, 40 % to 60 % up, of a 1000 × 500 image.
  // 90, 170, 420 × 160 before rounding outward (which may add a pixel).
  const QRect grown = FontMatch::grownRect(QRectF(0.1, 0.4, 0.4, 0.2), QSize(1000, 500));
  EXPECT_NEAR(grown.left(), 90, 1);
  EXPECT_NEAR(grown.top(), 170, 1);
  EXPECT_NEAR(grown.right(), 509, 1);
  EXPECT_NEAR(grown.bottom(), 329, 1);
  const QRect atEdge = FontMatch::grownRect(QRectF(0.0, 0.9, 0.5, 0.2), QSize(1000, 500));
  EXPECT_EQ(atEdge.left(), 0);
  EXPECT_EQ(atEdge.top(), 0);
  EXPECT_TRUE(QRect(0, 0, 1000, 500).contains(atEdge));
  EXPECT_TRUE(FontMatch::grownRect(QRectF(2, 2, 0.1, 0.1), QSize(100, 100)).isEmpty());
}

TEST(FontLetteringTest, MasksAndSpecimensAreSavedAsPngFiles) {
  Mask m = blank(20, 10);
  fill(m, QRect(2, 2, 5, 5), 0.5f);
  const std::optional<QString> path = FontMatch::saveMask(m, QStringLiteral("match-1700000000"));
  ASSERT_TRUE(path);
  EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("match-1700000000-ink.png"));
  const QImage read(*path);
  EXPECT_EQ(read.format(), QImage::Format_Grayscale8);
  EXPECT_EQ(qGray(read.pixel(3, 3)), 127);
  fill(m, QRect(2, 2, 5, 5), 1.0f);
  ASSERT_TRUE(FontMatch::saveMask(m, QStringLiteral("match-1700000000")));
  EXPECT_EQ(qGray(QImage(*path).pixel(3, 3)), 255);  // overwritten

  const QImage frame = lettering(QStringLiteral("Title"), Qt::black, Qt::white, QSize(400, 200));
  const std::optional<QString> specimen = FontMatch::saveSpecimen(
      frame, QRectF(0.25, 0.4, 0.5, 0.2), QStringLiteral("1700000000-title-0"));
  ASSERT_TRUE(specimen);
  EXPECT_EQ(QImage(*specimen).size(),
            FontMatch::grownRect(QRectF(0.25, 0.4, 0.5, 0.2), frame.size()).size());
  EXPECT_TRUE(specimen->startsWith(FontMatch::specimensDirectory()));
}
