// The colour of a reference from frames the test builds: exposure and its
// spread, tone and palette from the histograms, the hue scheme of the
// detail pictures (whatever their pixel format) and the looks among them.

#include "Engine/StyleReference/ColourMeasure.h"

#include <gtest/gtest.h>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

using Measure::FrameMeasurement;
using StyleReference::Colour;
using StyleReference::ColourContrast;
using StyleReference::Look;
using StyleReference::TimedImage;
using StyleReference::Tone;

QImage solid(QColor colour, QImage::Format format = QImage::Format_RGBA8888, int w = 160,
             int h = 90) {
  QImage image(w, h, format);
  image.fill(colour);
  return image;
}

// Left half one colour, right half the other.
QImage halves(QColor left, QColor right, QImage::Format format) {
  QImage image(128, 64, format);
  image.fill(right);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, 64, 64), left);
  return image;
}

FrameMeasurement withLuma(const QList<double>& luma) {
  FrameMeasurement m;
  m.histogram.luma = luma;
  return m;
}

// Sixteen bins, `rest` per cent in bin 8 after the given ones.
QList<double> bins(std::initializer_list<std::pair<int, double>> filled) {
  QList<double> out(16, 0.0);
  double used = 0;
  for (auto [bin, share] : filled) {
    out[bin] += share;
    used += share;
  }
  out[8] += 100 - used;
  return out;
}

TEST(ColourMeasure, OneBlackFrame) {
  const QImage black = solid(Qt::black);
  const QList<FrameMeasurement> frames{Measure::frame(black, 0)};
  const Colour c = StyleReference::colour(frames, QList<TimedImage>{{0, black}});
  EXPECT_EQ(c.meanIRE, 0);
  EXPECT_EQ(c.contrast, 0);
  EXPECT_EQ(c.consistency, 1);
  EXPECT_EQ(c.tone.shadows, 1);
  EXPECT_EQ(c.tone.midtones, 0);
  EXPECT_EQ(c.tone.highlights, 0);
  EXPECT_EQ(c.tone.blackPoint, 0);
  EXPECT_EQ(c.tone.whitePoint, 0);
  EXPECT_EQ(c.tone.keyBalance, -100);
  // The mids and highlight bands are empty: each gives its lowest bin.
  EXPECT_EQ(c.palette, (QStringList{"#000000", "#555555", "#BBBBBB"}));
  // Too dark to carry a hue.
  EXPECT_EQ(c.colourContrast, ColourContrast{});
  ASSERT_TRUE(c.looks);
  ASSERT_EQ(c.looks->size(), 1);
  EXPECT_EQ(c.read, c.looks->first().read);
  EXPECT_EQ(c.texture, c.looks->first().texture);
}

TEST(ColourMeasure, ExposureBalanceAndSpreadOverTheFrames) {
  FrameMeasurement a, b;
  a.ire = 20;
  a.saturation = 10;
  a.meanRed = 100;
  a.meanBlue = 80;
  a.clippedHighPct = 1;
  a.clippedLowPct = 3;
  b.ire = 60;
  b.saturation = 30;
  b.meanRed = 50;
  b.meanBlue = 90;
  b.clippedHighPct = 2;
  b.clippedLowPct = 0;
  const Colour c = StyleReference::colour({a, b}, QList<TimedImage>{});
  EXPECT_EQ(c.meanIRE, 40);
  EXPECT_EQ(c.contrast, 20);
  EXPECT_EQ(c.consistency, 0.5);
  EXPECT_EQ(c.meanSaturation, 20);
  EXPECT_EQ(c.warmth, -10);  // (20 − 40) ÷ 2
  EXPECT_EQ(c.clippedHighPct, 1.5);
  EXPECT_EQ(c.clippedLowPct, 1.5);
  // No detail frames: no looks, so no read either.
  EXPECT_FALSE(c.looks);
  EXPECT_FALSE(c.read);
  EXPECT_FALSE(c.texture);

  // A spread of 40 IRE or more leaves no consistency, never a negative one.
  a.ire = 0;
  b.ire = 100;
  EXPECT_EQ(StyleReference::colour({a, b}, QList<TimedImage>{}).consistency, 0);
}

TEST(ColourMeasure, WithoutFrameMeasurementsTheDetailFramesAreNotLookedAt) {
  const QList<TimedImage> detail{{0, solid(QColor(255, 128, 0))}, {1, solid(Qt::blue)}};
  const Colour c = StyleReference::colour({}, detail);
  Colour neutral;
  neutral.consistency = 1;
  EXPECT_EQ(c, neutral);
  EXPECT_EQ(c.tone.whitePoint, 100);
  EXPECT_TRUE(c.palette.isEmpty());
}

TEST(ColourMeasure, ToneEdgesAndKey) {
  struct Case {
    const char* name;
    QList<FrameMeasurement> frames;
    Tone tone;
  };
  const Case cases[] = {
      {"no frames", {}, Tone{0, 0, 0, 0, 100, 0}},
      {"1.5 % in bin 0 reaches the edge at once",
       {withLuma(bins({{0, 1.5}}))},
       Tone{0.015, 0.985, 0, 0, 53.333, 5.067}},
      {"0.5 % in bin 0 and 0.6 % in bin 1",
       {withLuma(bins({{0, 0.5}, {1, 0.6}}))},
       Tone{0.011, 0.989, 0, 6.667, 53.333, 5.573}},
      {"all white", {withLuma(bins({{15, 100}}))}, Tone{0, 0, 1, 100, 100, 100}},
      {"two frames summed: half black, half white",
       {withLuma(bins({{0, 100}})), withLuma(bins({{15, 100}}))},
       Tone{0.5, 0, 0.5, 0, 100, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyleReference::tone(c.frames), c.tone);
  }
}

TEST(ColourMeasure, PaletteTakesTheFullestBinOfEachBand) {
  FrameMeasurement m;
  m.histogram.red = QList<double>(16, 0.0);
  m.histogram.green = QList<double>(16, 0.0);
  m.histogram.blue = QList<double>(16, 0.0);
  m.histogram.red[3] = 40;    // shadows: bin 3 → 51
  m.histogram.red[9] = 10;    // mids: bin 9 → 153
  m.histogram.red[15] = 50;   // highlights: bin 15 → 255
  m.histogram.green[2] = 20;  // equal sums keep the lower bin
  m.histogram.green[4] = 20;
  m.histogram.blue[12] = 5;
  EXPECT_EQ(StyleReference::palette({m}), (QStringList{"#332200", "#995555", "#FFBBCC"}));
  EXPECT_TRUE(StyleReference::palette({}).isEmpty());
}

TEST(ColourMeasure, HueSchemeOfTheDetailPictures) {
  const QColor orange(255, 140, 0), blue(0, 0, 255);
  struct Case {
    const char* name;
    QList<QImage> images;
    ColourContrast contrast;
  };
  const Case cases[] = {
      {"all grey: lit but colourless", {solid(QColor(128, 128, 128))}, {0, 0, {}, false}},
      {"too dark to read", {solid(QColor(20, 0, 0))}, {0, 0, {}, false}},
      {"nothing readable", {QImage(), QImage(0, 10, QImage::Format_RGBA8888)}, {}},
      {"half orange, half blue",
       {halves(orange, blue, QImage::Format_RGBA8888)},
       {1, 1, {"orange", "blue"}, true}},
      // ARGB32 holds blue, green, red in its first bytes: read unconverted,
      // orange would read cyan and blue red.
      {"half orange, half blue from ARGB32",
       {halves(orange, blue, QImage::Format_ARGB32)},
       {1, 1, {"orange", "blue"}, true}},
      {"a red ARGB32 frame reads red",
       {solid(Qt::red, QImage::Format_ARGB32)},
       {0, 1, {"red"}, false}},
      {"a red RGB888 frame reads red",
       {solid(Qt::red, QImage::Format_RGB888)},
       {0, 1, {"red"}, false}},
      {"a red RGB32 frame reads red",
       {solid(Qt::red, QImage::Format_RGB32)},
       {0, 1, {"red"}, false}},
      // Per picture one colour: the histogram of the whole holds both, but
      // each picture on its own opposes nothing.
      {"an orange and a blue picture",
       {solid(orange), solid(blue)},
       {0, 1, {"orange", "blue"}, false}},
      // A quarter grey: colourful share 0.75.
      {"three quarters colour",
       {[&] {
         QImage image = halves(orange, blue, QImage::Format_RGBA8888);
         QPainter(&image).fillRect(QRect(0, 0, 32, 64), QColor(128, 128, 128));
         return image;
       }()},
       {0.66667, 0.75, {"blue", "orange"}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyleReference::colourContrast(c.images), c.contrast);
  }
}

TEST(ColourMeasure, OppositionAcrossTheWheel) {
  QList<double> wrapped(12, 0.0);
  wrapped[10] = 1;  // magenta; bins 2…6 lie opposite
  wrapped[3] = 0.25;
  QList<double> tie(12, 0.0);
  tie[1] = 1;  // the first of equal peaks
  tie[5] = 1;  // opposite bin 1 (bins 5…9)
  struct Case {
    const char* name;
    QList<double> histogram;
    double opposition;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"weightless", QList<double>(12, 0.0), 0},
      {"one hue", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {"beside the peak only", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 0},
      {"opposite bins wrap past the end", wrapped, 0.4},
      {"equal peaks: the first counts", tie, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(StyleReference::opposition(c.histogram), c.opposition);
  }
}

TEST(ColourMeasure, HueBinNames) {
  const QStringList names{"red",  "orange", "yellow", "yellow-green", "green",   "spring green",
                          "cyan", "azure",  "blue",   "violet",       "magenta", "rose"};
  for (int bin = 0; bin < 12; ++bin) EXPECT_EQ(StyleReference::nameForHueBin(bin), names[bin]);
  EXPECT_EQ(StyleReference::nameForHueBin(12), "red");
  EXPECT_EQ(StyleReference::nameForHueBin(-1), "rose");
}

// A scene: a vertical ramp between two colours with a little per-frame
// variation, so that its frames read alike but not identically.
QImage scene(QColor top, QColor bottom, int variation) {
  QImage image(192, 108, QImage::Format_RGBA8888);
  for (int y = 0; y < image.height(); ++y) {
    const double t = double(y) / (image.height() - 1);
    const QColor c(int(top.red() + t * (bottom.red() - top.red())) + variation,
                   int(top.green() + t * (bottom.green() - top.green())),
                   int(top.blue() + t * (bottom.blue() - top.blue())));
    for (int x = 0; x < image.width(); ++x) image.setPixelColor(x, y, c);
  }
  return image;
}

const QColor kNightTop(5, 10, 40), kNightBottom(20, 40, 90);       // dark and cool
const QColor kDayTop(250, 210, 150), kDayBottom(200, 140, 60);     // bright and warm
const QColor kForestTop(30, 120, 40), kForestBottom(60, 170, 70);  // green

QList<TimedImage> framesOf(const QList<int>& sceneOfFrame) {
  QList<TimedImage> out;
  for (int i = 0; i < sceneOfFrame.size(); ++i) {
    const int v = i % 3;
    const QImage image = sceneOfFrame[i] == 0   ? scene(kDayTop, kDayBottom, v)
                         : sceneOfFrame[i] == 1 ? scene(kNightTop, kNightBottom, v)
                                                : scene(kForestTop, kForestBottom, v);
    out.append({i * 2.5 + 0.0004, image});
  }
  return out;
}

TEST(ColourMeasure, LooksOfTwoScenesLargestFirst) {
  // 20 day frames and 8 night frames, interleaved in time.
  QList<int> scenes;
  for (int i = 0; i < 28; ++i) scenes.append(i % 7 < 5 ? 0 : 1);
  const QList<TimedImage> frames = framesOf(scenes);
  const QList<Look> looks = StyleReference::looks(frames);
  ASSERT_EQ(looks.size(), 2);
  EXPECT_EQ(looks[0].share, 0.71429);
  EXPECT_EQ(looks[1].share, 0.28571);
  // The frames of each look in time order, times to 3 dp.
  ASSERT_EQ(looks[1].seconds.size(), 8);
  EXPECT_EQ(looks[1].seconds[0], 12.5);
  EXPECT_EQ(looks[1].seconds[1], 15);
  EXPECT_TRUE(std::is_sorted(looks[0].seconds.begin(), looks[0].seconds.end()));
  EXPECT_TRUE(looks[0].name.startsWith("high-key warm")) << looks[0].name.toStdString();
  EXPECT_TRUE(looks[1].name.startsWith("low-key cool")) << looks[1].name.toStdString();
  EXPECT_TRUE(looks[0].texture);

  // The whole reference takes the largest look's reads.
  QList<FrameMeasurement> coarse;
  for (const TimedImage& f : frames) coarse.append(Measure::frame(f.image, f.seconds));
  const Colour c = StyleReference::colour(coarse, frames);
  ASSERT_TRUE(c.looks);
  EXPECT_EQ(*c.looks, looks);
  EXPECT_EQ(c.read, looks[0].read);
  EXPECT_EQ(c.texture, looks[0].texture);
}

TEST(ColourMeasure, ASmallSceneJoinsItsNearestLook) {
  // 18 day, 8 night and 2 forest frames: two frames are fewer than
  // max(2, ⌊0.12 × 28⌋) = 3, so the forest joins the look nearest to it
  // (here the night's), after that look's own frames.
  QList<int> scenes;
  for (int i = 0; i < 18; ++i) scenes.append(0);
  for (int i = 0; i < 8; ++i) scenes.append(1);
  scenes.append(2);
  scenes.append(2);
  const QList<Look> looks = StyleReference::looks(framesOf(scenes));
  ASSERT_EQ(looks.size(), 2);
  EXPECT_EQ(looks[0].share, 0.64286);
  EXPECT_EQ(looks[1].share, 0.35714);
  ASSERT_EQ(looks[1].seconds.size(), 10);
  EXPECT_EQ(looks[1].seconds.first(), 45);
  EXPECT_EQ(looks[1].seconds.last(), 67.5);

  // Two more forest frames make it a look of its own: the forest is far
  // enough from both to stand apart.
  scenes.append(2);
  scenes.append(2);
  EXPECT_EQ(StyleReference::looks(framesOf(scenes)).size(), 3);
}

TEST(ColourMeasure, OneDetailFrameIsOneWholeLook) {
  const QImage day = scene(kDayTop, kDayBottom, 0);
  const QList<Look> looks = StyleReference::looks({{3.14159, day}});
  ASSERT_EQ(looks.size(), 1);
  EXPECT_EQ(looks[0].share, 1);
  EXPECT_EQ(looks[0].seconds, QList<double>{3.142});
  EXPECT_EQ(looks[0].read, ColorRead::measure(day));
  EXPECT_EQ(looks[0].texture, TextureRead::measure(day));

  // A frame too small for a texture read still makes its look, without one.
  const QList<Look> small =
      StyleReference::looks({{0, solid(Qt::gray, QImage::Format_RGBA8888, 32, 32)}});
  ASSERT_EQ(small.size(), 1);
  EXPECT_FALSE(small[0].texture);
  EXPECT_TRUE(StyleReference::looks({}).isEmpty());
}

TEST(ColourMeasure, AStillNumbersItsImages) {
  const QImage day = scene(kDayTop, kDayBottom, 0);
  const QImage night = scene(kNightTop, kNightBottom, 0);
  const QList<FrameMeasurement> coarse{Measure::frame(day, 0)};
  const Colour still = StyleReference::colour(coarse, QList<QImage>{day, night, night});
  EXPECT_EQ(still,
            StyleReference::colour(coarse, QList<TimedImage>{{0, day}, {1, night}, {2, night}}));
}

}  // namespace
