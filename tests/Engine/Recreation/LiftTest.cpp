// Lifting a picture out of a frame: the knock-out of a border-connected
// background (fades, enclosed islands, a background reaching in through a
// gap, a frame-sized fill), the crop and its tightening, the transparency
// decision, the PNG, and the name and placement rules.

#include "Engine/Recreation/Lift.h"

#include "Platform/QorError.h"

#include <gtest/gtest.h>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using QorPixels::Box;
using QorPixels::RGB;

const QColor kLiftPaper(240, 236, 228);
const RGB kLiftPaperRGB{240, 236, 228};
const QColor kLiftInk(30, 60, 200);

QImage paperFrame(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888);
  image.fill(kLiftPaper);
  return image;
}

// The four bytes of a pixel of a premultiplied RGBA8888 picture.
struct LiftBytes {
  int r, g, b, a;
  bool operator==(const LiftBytes&) const = default;
};
LiftBytes pixelBytes(const QImage& image, int x, int y) {
  const uchar* p = image.constScanLine(y) + x * 4;
  return {p[0], p[1], p[2], p[3]};
}
std::string bytesText(const LiftBytes& b) {
  return std::to_string(b.r) + "," + std::to_string(b.g) + "," + std::to_string(b.b) + "," +
         std::to_string(b.a);
}

// A square ring of ink around a paper-coloured middle; `gap` opens its
// left side to the surrounding paper.
QImage ringOfInk(bool gap) {
  QImage image = paperFrame(40, 40);
  QPainter p(&image);
  p.fillRect(8, 8, 24, 24, kLiftInk);
  p.fillRect(14, 14, 12, 12, kLiftPaper);
  if (gap) p.fillRect(8, 18, 6, 4, kLiftPaper);
  return image;
}

TEST(LiftKnockOut, OpacityFollowsTheDistanceFromTheBackground) {
  // Background white; each column of the middle row one colour at a known
  // distance, joined to the border through paper (every column is a column
  // of background above and below it).
  struct Case {
    const char* name;
    QColor colour;
    LiftBytes expected;
  };
  const Case cases[] = {
      // d = 54: a = 0.5, alpha ⌊127.5⌋, colour halved and floored.
      {"distance 54 fades to half", QColor(201, 255, 255), {100, 127, 127, 127}},
      {"within 28 vanishes", QColor(235, 245, 255), {0, 0, 0, 0}},
      {"exactly 28 vanishes", QColor(227, 255, 255), {0, 0, 0, 0}},
      // d = 79: a = 51 / 52, still background-like.
      {"just under 80 keeps most", QColor(176, 255, 255), {172, 250, 250, 250}},
      {"80 and beyond is untouched", QColor(175, 255, 255), {175, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(5, 5, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    image.setPixelColor(2, 2, c.colour);
    const QImage out = Lift::knockOut(image, RGB{255, 255, 255});
    ASSERT_EQ(out.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(bytesText(pixelBytes(out, 2, 2)), bytesText(c.expected));
    EXPECT_EQ(bytesText(pixelBytes(out, 0, 0)), bytesText({0, 0, 0, 0}));
  }
}

TEST(LiftKnockOut, OnlyBackgroundJoinedToTheBorderIsCleared) {
  {
    SCOPED_TRACE("an enclosed island stays opaque");
    const QImage out = Lift::knockOut(ringOfInk(false), kLiftPaperRGB);
    EXPECT_EQ(pixelBytes(out, 0, 0).a, 0);
    EXPECT_EQ(pixelBytes(out, 39, 20).a, 0);
    EXPECT_EQ(bytesText(pixelBytes(out, 20, 20)), bytesText({240, 236, 228, 255}));
    EXPECT_EQ(pixelBytes(out, 10, 10).a, 255);  // the ink
  }
  {
    SCOPED_TRACE("a background reaching in through a gap is cleared");
    const QImage out = Lift::knockOut(ringOfInk(true), kLiftPaperRGB);
    EXPECT_EQ(pixelBytes(out, 20, 20).a, 0);
    EXPECT_EQ(pixelBytes(out, 10, 20).a, 0);  // the gap itself
    EXPECT_EQ(pixelBytes(out, 10, 10).a, 255);
  }
  {
    SCOPED_TRACE("a border all ink seeds nothing");
    QImage image = paperFrame(20, 20);
    QPainter p(&image);
    p.setPen(kLiftInk);
    p.drawRect(0, 0, 19, 19);
    p.end();
    const QImage out = Lift::knockOut(image, kLiftPaperRGB);
    EXPECT_EQ(bytesText(pixelBytes(out, 10, 10)), bytesText({240, 236, 228, 255}));
  }
}

TEST(LiftKnockOut, AFrameSizedWindingBackgroundIsFilledWithoutRecursion) {
  // An ink frame open at one pixel of its top row, and inside it a
  // serpentine of paper between ink walls open at alternate ends: the fill
  // runs the whole frame as one path of about a million pixels, which a
  // recursive fill could not survive.
  QImage image = paperFrame(1920, 1080);
  QPainter p(&image);
  p.setPen(kLiftInk);
  p.drawRect(0, 0, 1919, 1079);
  for (int x = 2; x <= 1916; x += 2) {
    const bool gapAtBottom = (x / 2) % 2 == 1;
    p.fillRect(x, gapAtBottom ? 1 : 2, 1, 1077, kLiftInk);
  }
  p.end();
  image.setPixelColor(1, 0, kLiftPaper);
  const QImage out = Lift::knockOut(image, kLiftPaperRGB);
  EXPECT_EQ(pixelBytes(out, 1, 0).a, 0);
  EXPECT_EQ(pixelBytes(out, 961, 540).a, 0);
  EXPECT_EQ(pixelBytes(out, 1918, 540).a, 0);   // the far end of the path
  EXPECT_EQ(pixelBytes(out, 960, 540).a, 255);  // a wall
  EXPECT_EQ(pixelBytes(out, 0, 540).a, 255);    // the frame
}

// The knock-out written the plain way: every pixel its own stack entry,
// its own square root. The fast one must give the same bytes.
QImage plainKnockOut(const QImage& image, RGB background) {
  QImage out = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const int w = out.width(), h = out.height();
  const auto at = [&](int x, int y) { return out.scanLine(y) + x * 4; };
  const auto distanceAt = [&](int x, int y) {
    const uchar* p = at(x, y);
    return std::hypot(double(p[0] - background.r), double(p[1] - background.g),
                      double(p[2] - background.b));
  };
  std::vector<char> seen(size_t(w) * size_t(h), 0);
  std::vector<std::pair<int, int>> stack;
  const auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * w + x]) return;
    const uchar* p = at(x, y);
    const int dr = p[0] - background.r, dg = p[1] - background.g, db = p[2] - background.b;
    if (dr * dr + dg * dg + db * db >= 80 * 80) return;
    seen[size_t(y) * w + x] = 1;
    stack.emplace_back(x, y);
  };
  for (int x = 0; x < w; ++x) reach(x, 0), reach(x, h - 1);
  for (int y = 0; y < h; ++y) reach(0, y), reach(w - 1, y);
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    const double a = std::clamp((distanceAt(x, y) - 28.0) / 52.0, 0.0, 1.0);
    uchar* p = at(x, y);
    for (int c = 0; c < 3; ++c) p[c] = uchar(std::floor(std::min(p[c] * a, 255.0)));
    p[3] = uchar(std::floor(a * 255.0));
    if (a == 0) p[0] = p[1] = p[2] = 0;
    reach(x + 1, y), reach(x - 1, y), reach(x, y + 1), reach(x, y - 1);
  }
  return out;
}

TEST(LiftKnockOut, GivesThePlainFillsBytesInEveryPictureFormat) {
  // Noisy paper whose grain crosses both ends of the fade, ink shapes, an
  // enclosed island, a width that is no multiple of eight; in the formats
  // frames come in and one that is drawn into RGBA first, with some
  // translucent pixels where the format has them.
  QImage base(203, 97, QImage::Format_ARGB32);
  QRandomGenerator random(121);
  for (int y = 0; y < base.height(); ++y)
    for (int x = 0; x < base.width(); ++x) {
      const int grain = random.bounded(-70, 71);
      base.setPixelColor(
          x, y,
          QColor(std::clamp(240 + grain, 0, 255), std::clamp(236 - grain / 2, 0, 255),
                 std::clamp(228 + grain / 3, 0, 255),
                 random.bounded(10) == 0 ? random.bounded(256) : 255));
    }
  QPainter p(&base);
  p.setBrush(kLiftInk);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(60, 48), 30, 30);
  p.setBrush(kLiftPaper);
  p.drawEllipse(QPointF(60, 48), 12, 12);
  p.setBrush(QColor(200, 40, 40));
  p.drawRect(120, 10, 70, 20);
  p.end();
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGBA8888, QImage::Format_ARGB32}) {
    SCOPED_TRACE(int(format));
    const QImage picture = base.convertToFormat(format);
    const QImage fast = Lift::knockOut(picture, kLiftPaperRGB);
    const QImage plain = plainKnockOut(picture, kLiftPaperRGB);
    ASSERT_EQ(fast.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(fast.size(), plain.size());
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        if (!(pixelBytes(fast, x, y) == pixelBytes(plain, x, y)) && differing++ < 3)
          ADD_FAILURE() << "at " << x << "," << y;
    EXPECT_EQ(differing, 0);
  }
}

TEST(LiftKnockOut, ANullPictureGivesNone) {
  EXPECT_TRUE(Lift::knockOut(QImage(), kLiftPaperRGB).isNull());
}

TEST(LiftNames, FileNamesAndTitles) {
  struct Case {
    const char* given;
    const char* base;
  };
  const Case bases[] = {
      {"Logo: A/B", "Logo AB"},   {"", "lifted"},
      {"%$#@!", "lifted"},        {"  Red Apple Logo  ", "Red Apple Logo"},
      {"Café crème", "Caf crme"}, {"under_score-and-hyphen", "under_score-and-hyphen"},
      {" / ", "lifted"},          {"tab\there", "tabhere"},
  };
  for (const Case& c : bases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Lift::fileBase(QString::fromUtf8(c.given)), QString::fromUtf8(c.base));
  }
  const QUuid id = QUuid::fromString(QStringLiteral("3f9a0c12-0000-4000-8000-000000000000"));
  EXPECT_EQ(Lift::fileName(QStringLiteral("Blue Star Badge"), id),
            QStringLiteral("Blue Star Badge-3F9A0C.png"));
  EXPECT_EQ(Lift::fileName(QString(), id), QStringLiteral("lifted-3F9A0C.png"));

  const Case titles[] = {
      {"blue star badge", "Blue Star Badge"},
      {"RED apple LOGO", "Red Apple Logo"},
      {"3d render of a cube", "3d Render Of A Cube"},
      {"  two  spaces", "  Two  Spaces"},
      {"", ""},
  };
  for (const Case& c : titles) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Lift::titleCased(QString::fromUtf8(c.given)), QString::fromUtf8(c.base));
  }
}

TEST(LiftPlacement, LayerAndWebOnEveryCanvas) {
  const Box box{0.1, 0.2, 0.3, 0.4};
  EXPECT_EQ(Lift::layerOf(box), (Lift::Layer{0.25, 0.4, 0.3}));
  // Rounded to 3 decimals, halves away from zero.
  EXPECT_EQ(Lift::layerOf(Box{0.0, 0.0, 0.001, 0.003}), (Lift::Layer{0.001, 0.002, 0.001}));

  struct Case {
    const char* canvas;
    QSize size;
    Lift::WebPlacement expected;
  };
  const Case cases[] = {
      {"16:9", {1920, 1080}, {192, 216, 576}},
      {"9:16", {1080, 1920}, {108, 384, 324}},
      {"1:1", {1080, 1080}, {108, 216, 324}},
      {"4:3", {1440, 1080}, {144, 216, 432}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas);
    EXPECT_EQ(Lift::webPlacementOf(box, c.size), c.expected);
  }
  // Cut toward zero, never rounded up.
  EXPECT_EQ(Lift::webPlacementOf(Box{0.9999, 0.9999, 0.00099, 0}, {1920, 1080}),
            (Lift::WebPlacement{1919, 1079, 1}));
  EXPECT_EQ(Lift::webElement(QStringLiteral("ID"), {192, 216, 576}),
            QStringLiteral("<img src=\"qor-asset://ID\" "
                           "style=\"position:absolute;left:192px;top:216px;width:576px\">"));
}

TEST(LiftCrop, FloorForTheCornerCeilingForTheSizeWithinTheFrame) {
  struct Case {
    const char* name;
    Box box;
    std::optional<QRect> expected;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"inside", {0.1, 0.2, 0.3, 0.4}, QRect(32, 36, 96, 72)},
      {"fractions of a pixel", {0.101, 0.201, 0.301, 0.401}, QRect(32, 36, 97, 73)},
      {"past the right and bottom", {0.9, 0.9, 0.5, 0.5}, QRect(288, 162, 32, 18)},
      {"before the left and top", {-0.1, -0.1, 0.2, 0.2}, QRect(0, 0, 32, 18)},
      {"outside the frame", {1.5, 0.2, 0.3, 0.4}, std::nullopt},
      {"no width", {0.1, 0.2, 0, 0.4}, std::nullopt},
      {"negative height", {0.1, 0.2, 0.3, -0.4}, std::nullopt},
      {"not a number", {nan, 0.2, 0.3, 0.4}, std::nullopt},
      {"beyond any integer", {-1e300, -1e300, 1e300, 1e300}, std::nullopt},
      {"everything", {0, 0, 1, 1}, QRect(0, 0, 320, 180)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lift::cropRect(c.box, {320, 180}), c.expected);
  }
}

// A blue badge with a paper-coloured hole on flat paper, 320 × 180.
QImage liftBadge() {
  QImage image = paperFrame(320, 180);
  QPainter p(&image);
  p.fillRect(200, 60, 80, 60, kLiftInk);
  p.fillRect(230, 80, 20, 20, kLiftPaper);
  return image;
}

// Every pixel of a random colour: a photograph's palette.
QImage noiseFrame() {
  QImage image(320, 180, QImage::Format_RGBA8888);
  QRandomGenerator random(7);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      image.setPixel(x, y, 0xFF000000u | (random.generate() & 0xFFFFFFu));
  return image;
}

TEST(LiftCut, ALogoOnPaperIsTightenedAndKnockedOut) {
  // Loose around the badge (x 200–280, y 60–120).
  const Lift::Cutout cut = Lift::cut(liftBadge(), Box{0.55, 0.25, 0.4, 0.5}, std::nullopt);
  EXPECT_TRUE(cut.transparent);
  EXPECT_NEAR(cut.box.x, 200.0 / 320, 0.004);
  EXPECT_NEAR(cut.box.y, 60.0 / 180, 0.006);
  EXPECT_NEAR(cut.box.w, 80.0 / 320, 0.007);
  EXPECT_NEAR(cut.box.h, 60.0 / 180, 0.012);
  const std::optional<QRect> rect = Lift::cropRect(cut.box, {320, 180});
  ASSERT_TRUE(rect);
  EXPECT_EQ(cut.picture.size(), rect->size());
  const QPoint hole = QPoint(240, 90) - rect->topLeft();
  EXPECT_EQ(pixelBytes(cut.picture, hole.x(), hole.y()).a, 255);  // enclosed: kept
  const QPoint ink = QPoint(205, 65) - rect->topLeft();
  EXPECT_EQ(bytesText(pixelBytes(cut.picture, ink.x(), ink.y())), bytesText({30, 60, 200, 255}));
}

TEST(LiftCut, TheTransparencyDecision) {
  struct Case {
    const char* name;
    QImage frame;
    std::optional<bool> asked;
    bool transparent;
    bool cornerClear;
  };
  const Case cases[] = {
      {"flat paper, undecided", liftBadge(), std::nullopt, true, true},
      {"flat paper, asked not to", liftBadge(), false, false, false},
      {"a photograph, undecided", noiseFrame(), std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Lift::Cutout cut = Lift::cut(c.frame, Box{0.55, 0.25, 0.4, 0.5}, c.asked);
    EXPECT_EQ(cut.transparent, c.transparent);
    EXPECT_EQ(
        pixelBytes(cut.picture.convertToFormat(QImage::Format_RGBA8888_Premultiplied), 0, 0).a,
        c.cornerClear ? 0 : 255);
  }
}

TEST(LiftCut, ABoxWithoutInkIsCroppedAsGivenAndNothingLeftFails) {
  const Box blank{0.1, 0.2, 0.3, 0.4};
  const Lift::Cutout cut = Lift::cut(liftBadge(), blank, std::nullopt);
  EXPECT_EQ(cut.box, blank);
  EXPECT_EQ(cut.picture.size(), QSize(96, 72));

  try {
    Lift::cut(liftBadge(), Box{1.2, 0.2, 0.3, 0.4}, std::nullopt);
    ADD_FAILURE() << "a box outside the frame was cropped";
  } catch (const QorError& e) {
    EXPECT_EQ(e.errorDescription(), QStringLiteral("Capture failed: crop failed"));
  }
}

TEST(LiftPng, KeepsTheKnockedOutAlpha) {
  const Lift::Cutout cut = Lift::cut(liftBadge(), Box{0.55, 0.25, 0.4, 0.5}, true);
  const QImage read = QImage::fromData(Lift::png(cut.picture), "PNG");
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.size(), cut.picture.size());
  EXPECT_TRUE(read.hasAlphaChannel());
  EXPECT_EQ(qAlpha(read.pixel(0, 0)), qAlpha(cut.picture.pixel(0, 0)));
  EXPECT_EQ(read.pixel(5, 5), cut.picture.pixel(5, 5));

  try {
    Lift::png(QImage());
    ADD_FAILURE() << "a null picture was encoded";
  } catch (const QorError& e) {
    EXPECT_EQ(e.errorDescription(), QStringLiteral("Capture failed: PNG encoding failed"));
  }
}

}  // namespace
