// Colour reads: hue names, sampling, the measured fields of known pictures
// and the plain-language sentence.

#include "Engine/MeasureRecords/ColorRead.h"
#include "Platform/Json.h"

#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

QImage solidPicture(QColor colour, QSize size = {64, 36}) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(colour);
  return image;
}

TEST(ColorRead, HueNamesByBand) {
  struct Case {
    double degrees;
    const char* name;
  };
  const Case cases[] = {
      {0, "red"},           {14.9, "red"},    {15, "orange"},        {60, "yellow"},
      {90, "yellow-green"}, {120, "green"},   {150, "spring green"}, {180, "cyan"},
      {215, "teal-blue"},   {240, "blue"},    {270, "violet"},       {300, "magenta"},
      {330, "rose"},        {344.9, "rose"},  {345, "red"},          {359, "red"},
      {360, "red"},         {-50, "magenta"}, {720, "red"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(ColorRead::hueName(c.degrees).toStdString(), c.name);
  }
  EXPECT_EQ(ColorRead::hueName(std::numeric_limits<double>::quiet_NaN()).toStdString(), "red");
}

TEST(ColorRead, SamplesAtMost320WideAndAtLeast8) {
  struct Case {
    QSize image, sampled;
  };
  const Case cases[] = {{{1920, 1080}, {320, 180}},
                        {{3840, 2160}, {320, 180}},
                        {{1, 100}, {8, 100}},
                        {{200, 4}, {200, 8}},
                        {{1080, 1920}, {320, 568}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1x%2").arg(c.image.width()).arg(c.image.height()).toStdString());
    EXPECT_EQ(ColorRead::samplingSize(c.image), c.sampled);
  }
}

TEST(ColorRead, PureBlackReadsCrushedAndNeutral) {
  const ColorRead r = ColorRead::measure(solidPicture(Qt::black, {1920, 1080}));
  EXPECT_EQ(r.ire, 0);
  EXPECT_EQ(r.median, 0);
  EXPECT_EQ(r.blackPoint, 0);
  EXPECT_EQ(r.whitePoint, 0);
  EXPECT_EQ(r.range, 0);
  EXPECT_EQ(r.clippedLowPct, 100);
  for (const ColorRead::Zone* z : {&r.shadows, &r.midtones, &r.highlights}) {
    EXPECT_EQ(z->name, "neutral");
    EXPECT_EQ(z->strength, 0);
  }
  EXPECT_TRUE(r.hues.isEmpty());
  EXPECT_EQ(r.hueHistogram, QList<double>(12, 0.0));
  EXPECT_FALSE(r.skin || r.greens || r.blues);
  EXPECT_EQ(r.read.toStdString(),
            "Low key: median 0 IRE; 100% crushed to black; highlights held to 0; flat range (0); "
            "balanced; muted (sat 0).");
  // A transparent picture reads as black.
  EXPECT_EQ(ColorRead::measure(solidPicture(Qt::transparent)).clippedLowPct, 100);
}

// Pure white rounds to code value 255 once (not down to 254) and, clipped
// all over, has no blacks to call lifted.
TEST(ColorRead, PureWhiteIsClippedNotLiftedBlacks) {
  const ColorRead r = ColorRead::measure(solidPicture(Qt::white));
  EXPECT_EQ(r.ire, 100);
  EXPECT_EQ(r.median, 100);
  EXPECT_EQ(r.whitePoint, 100);
  EXPECT_EQ(r.clippedHighPct, 100);
  EXPECT_EQ(r.read.toStdString(),
            "High key: median 100 IRE; 100% clipped white; flat range (0); balanced; muted (sat "
            "0).");
  // A mid-grey frame still reports its black point.
  EXPECT_EQ(ColorRead::measure(solidPicture(QColor(128, 128, 128))).read.toStdString(),
            "Median 50 IRE; lifted blacks at 50; highlights held to 50; flat range (0); balanced; "
            "muted (sat 0).");
}

// Colours at full level clip a channel, not to white: bars without a
// white bar read no clipped white, and with one only the white bar does.
TEST(ColorRead, ClippedWhiteCountsWhitePixelsOnly) {
  const QList<QColor> full{{255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255},
                           {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const auto bars = [](const QList<QColor>& colours) {
    QImage image(40 * int(colours.size()), 40, QImage::Format_RGBA8888);
    QPainter p(&image);
    for (int i = 0; i < colours.size(); ++i) p.fillRect(40 * i, 0, 40, 40, colours[i]);
    return image;
  };
  struct Case {
    const char* name;
    QList<QColor> colours;
    double high, white;
    const char* says;
    const char* never;
  } cases[] = {
      {"bars without white", full, 85.7, 0, "85% clipped in a channel", "clipped white"},
      {"bars with a white bar", QList<QColor>{Qt::white} + full, 87.5, 12.5, "12% clipped white",
       "in a channel"},
      {"a near white with a tint",
       {QColor(255, 253, 240)},
       100,
       100,
       "100% clipped white",
       "in a channel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColorRead r = ColorRead::measure(bars(c.colours));
    EXPECT_NEAR(r.clippedHighPct, c.high, 0.2);
    ASSERT_TRUE(r.clippedWhitePct);
    EXPECT_NEAR(*r.clippedWhitePct, c.white, 0.2);
    EXPECT_TRUE(r.read.contains(QString::fromUtf8(c.says))) << r.read.toStdString();
    EXPECT_FALSE(r.read.contains(QString::fromUtf8(c.never))) << r.read.toStdString();
    const ColorRead back = ColorRead::fromJson(JsonReader(r.toJson()));
    EXPECT_EQ(back.clippedWhitePct, r.clippedWhitePct);
    EXPECT_EQ(back.words(), r.read);
  }
  // A read stored before the white share was kept says what it said.
  ColorRead stored = ColorRead::measure(bars(full));
  QJsonObject json = stored.toJson();
  json.remove(QStringLiteral("clippedWhitePct"));
  stored = ColorRead::fromJson(JsonReader(json));
  EXPECT_FALSE(stored.clippedWhitePct);
  EXPECT_TRUE(stored.words().contains(QStringLiteral("85% clipped white")));
}

// A dominant hue bin is named where its pixels sit: a red frame (hue 5°)
// lies in the 0–30° bin but is red, not orange.
TEST(ColorRead, DominantHuesAreNamedWhereTheirPixelsSit) {
  struct Case {
    QColor colour;
    const char* name;
  };
  const Case cases[] = {{QColor(255, 21, 0), "red"},      // 4.9°
                        {QColor(255, 106, 0), "orange"},  // 25°
                        {QColor(0, 200, 30), "green"},    // 129°, bin 4
                        {QColor(255, 0, 40), "red"}};     // 350.6°, bin 11
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColorRead r = ColorRead::measure(solidPicture(c.colour));
    ASSERT_EQ(r.hues.size(), 1);
    EXPECT_EQ(r.hues.first().toStdString(), c.name);
  }
}

TEST(ColorRead, MatteAndRegionChooseThePixels) {
  // Left half red, right half blue.
  QImage image(100, 50, QImage::Format_RGBA8888);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, 50, 50, Qt::red);
  EXPECT_EQ(ColorRead::measure(image, QRectF(0, 0, 0.5, 1)).warmth, 255);
  EXPECT_EQ(ColorRead::measure(image, QRectF(0.5, 0, 0.5, 1)).warmth, -255);
  // A region of no size still measures one pixel.
  EXPECT_EQ(ColorRead::measure(image, QRectF(0.9, 0.5, 0, 0)).warmth, -255);

  const QImage black = solidPicture(Qt::black, {100, 50});
  const ColorRead none = ColorRead::measure(image, std::nullopt, &black);
  EXPECT_EQ(none, ColorRead::empty());
  EXPECT_EQ(none.read.toStdString(), "Could not read the frame.");

  QImage matte = solidPicture(Qt::black, {100, 50});
  QPainter(&matte).fillRect(0, 0, 50, 50, Qt::white);
  EXPECT_EQ(ColorRead::measure(image, std::nullopt, &matte).warmth, 255);
}

TEST(ColorRead, SkinAndFamilies) {
  // Skin at hue 25°, saturation 0.5: on the skin line.
  const ColorRead skin = ColorRead::measure(solidPicture(QColor(200, 142, 100)));
  ASSERT_TRUE(skin.skin);
  EXPECT_NEAR(skin.skin->hue, 25.2, 0.1);
  EXPECT_EQ(skin.skin->coverage, 100);
  EXPECT_EQ(skin.skin->read.toStdString(), "Skin sits on the skin line — leave it.");
  EXPECT_TRUE(skin.read.endsWith(QStringLiteral(" Skin sits on the skin line — leave it.")));

  const ColorRead foliage = ColorRead::measure(solidPicture(QColor(60, 140, 40)));
  ASSERT_TRUE(foliage.greens);
  EXPECT_EQ(foliage.greens->coverage, 100);
  EXPECT_NEAR(foliage.greens->hue, 108, 0.1);
  EXPECT_FALSE(foliage.blues);
}

TEST(ColorRead, WordsFollowTheRecordsFields) {
  ColorRead r;
  r.median = 41.7;
  r.blackPoint = 3.2;
  r.whitePoint = 93.0;
  r.range = 52.4;
  r.warmth = 4.1;
  r.greenMagenta = 1.0;
  r.saturation = 27.5;
  r.hues = {QStringLiteral("orange"), QStringLiteral("yellow")};
  EXPECT_EQ(r.words().toStdString(),
            "Median 41 IRE; blacks at 3; range 52; balanced; sat 27; built from orange, yellow.");

  // A strong highlight cast over neutral shadows is still a split tone.
  r.highlights = ColorRead::zoneOf(-10, 0, 10);
  EXPECT_EQ(r.highlights.name, "teal-blue");
  EXPECT_TRUE(
      r.words().contains(QStringLiteral("split tone: neutral shadows / teal-blue highlights")));

  // Negative numbers keep a hyphen-minus and are cut toward zero.
  r.warmth = -13.4;
  EXPECT_TRUE(r.words().contains(QStringLiteral("cool (-13)")));

  r.greens = ColorRead::Family{85, 20, 10};
  EXPECT_TRUE(r.words().contains(QStringLiteral("greens pulled toward olive/yellow (85°, muted)")));
  r.blues = ColorRead::Family{240, 40, 10};
  EXPECT_TRUE(r.words().contains(QStringLiteral("blues pushed toward violet (240°)")));
}

TEST(ColorRead, SkinSentencesByOffset) {
  struct Case {
    QColor colour;
    const char* start;
  };
  // Hue 25 ± a few degrees stays on the line; far off it drifts.
  const Case cases[] = {{QColor(200, 142, 100), "Skin sits"},
                        {QColor(200, 170, 100), "Skin drifts 17° toward yellow/green"},
                        {QColor(200, 115, 100), "Skin drifts 16° toward red/magenta"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    const ColorRead r = ColorRead::measure(solidPicture(c.colour));
    ASSERT_TRUE(r.skin);
    EXPECT_TRUE(r.skin->read.startsWith(QString::fromUtf8(c.start))) << r.skin->read.toStdString();
  }
}

TEST(ColorRead, JsonRoundTripAndRequiredKeys) {
  QImage image(64, 36, QImage::Format_RGBA8888);
  image.fill(QColor(200, 142, 100));
  QPainter(&image).fillRect(0, 0, 32, 36, QColor(60, 140, 40));
  const ColorRead r = ColorRead::measure(image);
  ASSERT_TRUE(r.skin && r.greens);
  const QJsonObject json = r.toJson();
  EXPECT_FALSE(json.contains(QStringLiteral("blues")));
  EXPECT_EQ(ColorRead::fromJson(JsonReader(json)), r);

  QJsonObject missing = json;
  missing.remove(QStringLiteral("percentiles"));
  try {
    ColorRead::fromJson(JsonReader(missing));
    FAIL() << "a missing key was accepted";
  } catch (const JsonDecodeError& e) {
    EXPECT_EQ(e.path, "percentiles");
  }
}

}  // namespace
