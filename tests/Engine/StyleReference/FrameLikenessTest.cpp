// Which sampled frames count as the same picture: a re-encoded still shot
// does, and anything that moves a block of the picture by more than a few
// levels (text coming or changing, a fade, a small movement) does not.

#include "Engine/StyleReference/FrameLikeness.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QPainter>

#include <random>

namespace {

QFont dejaVu(int pixels) {
  const int id =
      QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0, "DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

// A 960 × 540 frame of soft diagonal bands (every block differs from its
// neighbours), with `caption` drawn small in white near the bottom.
QImage frame(const QString& caption = {}, int shift = 0) {
  QImage image(962, 540, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixelColor(x, y, QColor((x + y + shift) % 200 + 20, (3 * x + shift) % 180 + 30, 90));
  if (!caption.isEmpty()) {
    QPainter p(&image);
    p.setFont(dejaVu(14));
    p.setPen(Qt::white);
    p.drawText(QPoint(400, 500), caption);
  }
  return image;
}

// Each channel moved by up to ±amplitude levels at random, as a re-encoded
// picture is.
QImage noisy(QImage image, int amplitude) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(-amplitude, amplitude);
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < 4 * image.width(); ++x)
      if (x % 4 != 3) row[x] = uchar(std::clamp(row[x] + level(random), 0, 255));
  }
  return image;
}

QImage lifted(QImage image, int levels) {
  for (int y = 0; y < image.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < 4 * image.width(); ++x)
      if (x % 4 != 3) row[x] = uchar(std::min(255, row[x] + levels));
  }
  return image;
}

}  // namespace

TEST(FrameLikeness, AStillShotMatchesAndAnyRealChangeDoesNot) {
  const QImage captioned = frame("Evening crowds by the river");
  struct Case {
    const char* name;
    QImage other;
    bool same;
  };
  const Case cases[] = {
      {"the picture itself, another copy", captioned.copy(), true},
      {"re-encoding noise of ±6 levels", noisy(captioned, 6), true},
      {"the same in another format", captioned.convertToFormat(QImage::Format_ARGB32), true},
      {"the caption gone", frame(), false},
      {"one letter changed", frame("Evening crowds by the rivet"), false},
      {"a fade of 5 levels", lifted(captioned, 5), false},
      {"moved by two pixels", frame("Evening crowds by the river", 2), false},
      {"another size", captioned.scaled(480, 270), false},
      {"no picture", QImage(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyleReference::looksTheSame(captioned, c.other), c.same);
    EXPECT_EQ(StyleReference::looksTheSame(c.other, captioned), c.same);
  }
}
