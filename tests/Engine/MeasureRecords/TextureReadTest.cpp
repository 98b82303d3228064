// Texture reads: bars, grain, bloom and vignette of generated frames, the
// read sentence, merging and the effects that recreate a read.

#include "Engine/MeasureRecords/TextureRead.h"
#include "Platform/Json.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

QImage grey(QSize size, int level) {
  QImage image(size, QImage::Format_RGBA8888);
  image.fill(QColor(level, level, level));
  return image;
}

// Flat grey with Gaussian noise of `sigma` code values on every channel.
QImage noisy(QSize size, int level, double sigma, unsigned seed = 7) {
  QImage image(size, QImage::Format_RGBA8888);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, sigma);
  for (int y = 0; y < size.height(); ++y) {
    uchar* row = image.scanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      const int v = std::clamp(int(std::lround(level + noise(random))), 0, 255);
      row[x * 4] = row[x * 4 + 1] = row[x * 4 + 2] = uchar(v);
      row[x * 4 + 3] = 255;
    }
  }
  return image;
}

QImage withBars(QImage image, int top, int bottom) {
  QPainter p(&image);
  p.fillRect(0, 0, image.width(), top, Qt::black);
  p.fillRect(0, image.height() - bottom, image.width(), bottom, Qt::black);
  return image;
}

TEST(TextureRead, LetterboxBars) {
  struct Case {
    const char* name;
    QSize size;
    int top, bottom;
    double letterbox;
    double aspect;
  };
  const Case cases[] = {
      {"even bars", {1000, 600}, 100, 100, 0.167, 2.52},
      {"thin, nearly even", {1920, 1080}, 20, 30, 0.019, 1916.0 / 1026},
      {"lopsided", {1920, 1080}, 20, 60, 0, 1916.0 / 1076},
      {"none", {640, 360}, 0, 0, 0, 636.0 / 356},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = TextureRead::measure(withBars(noisy(c.size, 120, 2), c.top, c.bottom));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->letterbox, c.letterbox);
    EXPECT_NEAR(read->pictureAspect, c.aspect, 0.005);
    EXPECT_EQ(read->pillarbox, 0);
  }
  const auto boxed = TextureRead::measure(withBars(noisy({1000, 600}, 120, 2), 100, 100));
  EXPECT_TRUE(boxed->read.endsWith(QStringLiteral("; letterboxed to 2.52:1.")))
      << boxed->read.toStdString();
}

TEST(TextureRead, TooSmallGivesNothing) {
  EXPECT_FALSE(TextureRead::measure(grey({200, 63}, 100)));
  EXPECT_FALSE(TextureRead::measure(QImage()));
  // Bars leaving under 33 rows of picture.
  EXPECT_FALSE(TextureRead::measure(withBars(grey({200, 100}, 100), 33, 33)));
  EXPECT_TRUE(TextureRead::measure(grey({64, 64}, 100)));
}

TEST(TextureRead, GrainOfNoiseAndOfBusyPictures) {
  // Noise of σ 3 at 1080 rows reads close to 3 in the mids.
  const auto noise = TextureRead::measure(noisy({1920, 1080}, 120, 3));
  ASSERT_TRUE(noise);
  EXPECT_NEAR(noise->grain, 3, 0.3);
  EXPECT_EQ(noise->grainMidtones, noise->grain);
  EXPECT_EQ(noise->grainShadows, 0);
  EXPECT_NEAR(noise->grainSize, 1, 0.2);
  EXPECT_TRUE(noise->read.startsWith(QStringLiteral("visible grain σ ")))
      << noise->read.toStdString();
  ASSERT_TRUE(noise->grainSettings());
  EXPECT_EQ(noise->effects().size(), 1);

  // The same noise at 540 rows counts double the area per pixel.
  const auto half = TextureRead::measure(noisy({960, 540}, 120, 3));
  EXPECT_NEAR(half->grain, 3 * std::sqrt(2.0), 0.4);

  // A checkerboard of 4-px squares: no flat block anywhere.
  QImage busy(640, 360, QImage::Format_RGBA8888);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      busy.setPixelColor(x, y, ((x / 4 + y / 4) % 2) ? QColor(200, 200, 200) : QColor(40, 40, 40));
  const auto read = TextureRead::measure(busy);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->grain, -1);
  EXPECT_TRUE(read->read.startsWith(QStringLiteral("no flat area to read grain;")));
  EXPECT_FALSE(read->grainSettings());
  for (const ClipEffect& e : read->effects()) EXPECT_NE(e.kind, ClipEffect::Kind::grain);

  // A clean picture.
  const auto clean = TextureRead::measure(grey({640, 360}, 128));
  EXPECT_EQ(clean->grain, 0);
  EXPECT_TRUE(clean->read.startsWith(QStringLiteral("clean, no grain (σ 0.0)")));
}

TEST(TextureRead, VignetteOfDarkCorners) {
  QImage image(640, 360, QImage::Format_RGBA8888);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const double rho = std::hypot(x - 320.0, y - 180.0) / std::hypot(320.0, 180.0);
      const int v = int(std::lround(160 * std::pow(2.0, -1.2 * rho * rho)));
      image.setPixelColor(x, y, QColor(v, v, v));
    }
  const auto read = TextureRead::measure(image);
  ASSERT_TRUE(read);
  EXPECT_LT(read->vignette, -0.3);
  EXPECT_EQ(read->vignetteConsistency, 1);
  EXPECT_TRUE(read->read.contains(QStringLiteral(" stops in the corners")));
  EXPECT_EQ(TextureRead::measure(grey({640, 360}, 128))->vignette, 0);
}

TEST(TextureRead, BloomAroundHotHighlights) {
  // A clipped disc with a warm glow around it on a dark ground.
  QImage image(960, 540, QImage::Format_RGBA8888);
  image.fill(QColor(30, 30, 30));
  for (int y = 0; y < 540; ++y)
    for (int x = 0; x < 960; ++x) {
      const double d = std::hypot(x - 480.0, y - 270.0);
      if (d < 30)
        image.setPixelColor(x, y, Qt::white);
      else if (d < 40)
        image.setPixelColor(x, y, QColor(140, 110, 90));
    }
  const auto read = TextureRead::measure(image);
  ASSERT_TRUE(read);
  EXPECT_GT(read->bloom, 4);
  EXPECT_GT(read->bloomWarmth, 4);
  EXPECT_TRUE(read->read.contains(QStringLiteral("warm halation off the highlights")));
}

TEST(TextureRead, EffectsAndSentencesFromValues) {
  TextureRead t;
  t.grain = 0.5;
  EXPECT_EQ(t.words().toStdString(), "clean, no grain (σ 0.5); hard highlight edges.");
  EXPECT_TRUE(t.effects().isEmpty());

  t.bloom = 5;
  t.bloomWarmth = 2;
  EXPECT_TRUE(t.words().contains(QStringLiteral("hard highlight edges")));
  EXPECT_TRUE(t.effects().isEmpty());
  t.bloomWarmth = 4;
  ASSERT_EQ(t.effects().size(), 1);
  EXPECT_EQ(t.effects()[0].kind, ClipEffect::Kind::halation);
  EXPECT_EQ(t.effects()[0].glow->strength, 13);

  TextureRead v;
  v.vignette = -0.3;
  v.vignetteConsistency = 1;
  ASSERT_EQ(v.effects().size(), 1);
  EXPECT_EQ(v.effects()[0].vignette->amount, 14);
  v.vignette = -1.2;
  EXPECT_EQ(v.effects()[0].vignette->amount, 45);

  TextureRead g;
  g.grain = 2.6;
  g.grainShadows = 3;
  g.grainHighlights = 1.5;
  g.grainSize = 1.7;
  g.bloom = 7.5;
  g.bloomWarmth = 5;
  g.vignette = -0.45;
  g.vignetteConsistency = 1;
  g.letterbox = 0.12;
  g.pictureAspect = 2.39;
  EXPECT_EQ(g.words().toStdString(),
            "visible grain σ 2.6 living in the shadows, coarse; warm halation off the highlights "
            "(+7.5 IRE bleed); vignette -0.45 stops in the corners; letterboxed to 2.39:1.");
  const auto settings = g.grainSettings();
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->amount, 16);  // 2.6 / 0.9 / 17.7 × 100 = 16.3
  EXPECT_EQ(settings->shadowBias, 50);
}

TEST(TextureRead, CombineTakesMediansAndShares) {
  const auto read = [](double grain, double vignette) {
    TextureRead t;
    t.grain = grain;
    t.vignette = vignette;
    return t;
  };
  const auto merged = TextureRead::combine({read(1.0, -0.5), read(-1, -0.1), read(3.0, -0.4)});
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->grain, 3.0);
  EXPECT_EQ(merged->vignette, -0.33);
  EXPECT_EQ(merged->vignetteConsistency, 0.67);
  EXPECT_FALSE(TextureRead::combine({}));
  const auto unreadable = TextureRead::combine({read(-1, 0)});
  EXPECT_EQ(unreadable->grain, 0);
  EXPECT_TRUE(unreadable->read.startsWith(QStringLiteral("clean, no grain (σ 0.0)")));
}

TEST(TextureRead, JsonRoundTrip) {
  const auto read = TextureRead::measure(noisy({320, 180}, 100, 2));
  ASSERT_TRUE(read);
  EXPECT_EQ(TextureRead::fromJson(JsonReader(read->toJson())), *read);
  QJsonObject missing = read->toJson();
  missing.remove(QStringLiteral("bloom"));
  EXPECT_THROW(TextureRead::fromJson(JsonReader(missing)), JsonDecodeError);
}

}  // namespace
