// The picture measurement: figures and notes of flat pictures, the clipping
// threshold, regions and the failure records.

#include "Engine/Measure/Measure.h"

#include "Platform/Json.h"

#include <gtest/gtest.h>
#include <QPainter>

#include <cmath>
#include <limits>

namespace {

QImage flat(QColor colour, int w = 100, int h = 100) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QList<double> onlyBin(int bin) {
  QList<double> bins(16, 0.0);
  bins[bin] = 100.0;
  return bins;
}

TEST(FrameMeasure, FlatPicturesGiveTheirFiguresAndNotes) {
  const QString clipped = QStringLiteral(
      "% of the frame is clipped white — there is no detail left there to recover; pulling it "
      "down only reveals compression blocks.");
  struct Case {
    const char* name;
    QColor colour;
    double ire, luma, saturation, high, low;
    int lumaBin;
    QString note;
  };
  const Case cases[] = {
      {"white", Qt::white, 100.0, 255.0, 0.0, 100.0, 0.0, 15, "100.0" + clipped},
      {"black", Qt::black, 0.0, 0.0, 0.0, 0.0, 100.0, 0,
       "100.0% is crushed to black. Lift the shadows a little; pure black reads as digital."},
      {"grey 128", QColor(128, 128, 128), 50.2, 128.0, 0.0, 0.0, 0.0, 8,
       "50.2 IRE. Interiors sit 35-45, bright exteriors 45-55, moody 25-35."},
      // Clipping looks at the largest channel.
      {"red", QColor(255, 0, 0), 21.3, 54.2, 100.0, 100.0, 0.0, 3, "100.0" + clipped},
      {"bright grey", QColor(180, 180, 180), 70.6, 180.0, 0.0, 0.0, 0.0, 11,
       "Bright at 70.6 IRE. Interiors usually sit 35-45, bright exteriors 45-55."},
      {"dark grey", QColor(40, 40, 40), 15.7, 40.0, 0.0, 0.0, 0.0, 2,
       "Dark at 15.7 IRE — under a moody 25-35."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Measure::FrameMeasurement m = Measure::frame(flat(c.colour), 12.345);
    EXPECT_EQ(m.timeSeconds, 12.3);
    EXPECT_EQ(m.ire, c.ire);
    EXPECT_EQ(m.meanLuma, c.luma);
    EXPECT_EQ(m.saturation, c.saturation);
    EXPECT_EQ(m.clippedHighPct, c.high);
    EXPECT_EQ(m.clippedLowPct, c.low);
    EXPECT_EQ(m.histogram.luma, onlyBin(c.lumaBin));
    EXPECT_EQ(m.histogram.red, onlyBin(c.colour.red() >> 4));
    EXPECT_EQ(m.note, c.note);
    // The record goes through its JSON form unchanged.
    EXPECT_EQ(Measure::FrameMeasurement::fromJson(JsonReader(m.toJson())), m);
  }
}

TEST(FrameMeasure, ClippingNotesNeedMoreThanFivePercent) {
  // 500 of 10,000 pixels white (exactly 5 %), the rest mid grey.
  QImage image = flat(QColor(128, 128, 128));
  for (int i = 0; i < 500; ++i) image.setPixelColor(i % 100, i / 100, Qt::white);
  Measure::FrameMeasurement m = Measure::frame(image, 0);
  EXPECT_EQ(m.clippedHighPct, 5.0);
  EXPECT_TRUE(m.note.endsWith(" IRE. Interiors sit 35-45, bright exteriors 45-55, moody 25-35."))
      << m.note.toStdString();
  // One pixel more tips it over.
  image.setPixelColor(0, 5, Qt::white);
  m = Measure::frame(image, 0);
  EXPECT_TRUE(m.note.startsWith("5.0% of the frame is clipped white")) << m.note.toStdString();
}

TEST(FrameMeasure, RegionsAreCutToWholePixelsAndClamped) {
  // Left half black, right half white, on 100 × 100.
  QImage image = flat(Qt::black);
  {
    QPainter p(&image);
    p.fillRect(50, 0, 50, 100, Qt::white);
  }
  struct Case {
    const char* name;
    QRectF region;
    double ire;        // share of white pixels
    double histogram;  // percent of pixels in the luma bin 15
  };
  const Case cases[] = {
      // Columns and rows 25...74: 2,500 pixels, half of them white.
      {"centre quarter", {0.25, 0.25, 0.5, 0.5}, 50.0, 50.0},
      {"x beyond the right edge: the last column", {1.2, 0, 0.5, 1}, 100.0, 100.0},
      {"negative x: from the left edge", {-0.5, 0, 0.75, 1}, 0.0, 0.0},
      {"zero width: one column", {0.6, 0, 0, 1}, 100.0, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Measure::FrameMeasurement m = Measure::frame(image, 0, c.region);
    EXPECT_EQ(m.ire, c.ire);
    EXPECT_EQ(m.histogram.luma.value(15), c.histogram);
  }
  // The centre quarter is columns and rows 25...74 exactly: with columns
  // 74 and 75 white, 50 of its 2,500 pixels are white (mean luma 5.1); one
  // column more or less would read 10.0 or 0.0, a row more 5.0.
  for (int edge : {0, 1}) {
    SCOPED_TRACE(edge == 0 ? "columns" : "rows");
    QImage lined = flat(Qt::black);
    for (int i = 0; i < 100; ++i)
      for (int line : {74, 75})
        lined.setPixelColor(edge == 0 ? line : i, edge == 0 ? i : line, Qt::white);
    EXPECT_EQ(Measure::frame(lined, 0, QRectF(0.25, 0.25, 0.5, 0.5)).meanLuma, 5.1);
  }
  // A region with a single pixel in a 2,500-pixel area weighs 0.04 %.
  QImage dotted = flat(QColor(128, 128, 128));
  dotted.setPixelColor(25, 25, Qt::white);
  const Measure::FrameMeasurement m = Measure::frame(dotted, 0, QRectF(0.25, 0.25, 0.5, 0.5));
  EXPECT_EQ(m.clippedHighPct, 0.0);  // 0.04 rounds to 0.0
  EXPECT_EQ(m.histogram.luma.value(15), 0.0);
  EXPECT_EQ(m.meanLuma, 128.1);  // (2,499 × 128 + 255) / 2,500 = 128.0508
}

TEST(FrameMeasure, UnreadablePicturesAndRegionsGiveFailureRecords) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    QImage image;
    std::optional<QRectF> region;
    QString note;
  };
  const Case cases[] = {
      {"null picture", QImage(), std::nullopt, "Could not read the frame."},
      {"NaN region", flat(Qt::white), QRectF(nan, 0, 1, 1),
       "The region must be given as finite numbers."},
      {"infinite width", flat(Qt::white), QRectF(0, 0, inf, 1),
       "The region must be given as finite numbers."},
      {"huge height", flat(Qt::white), QRectF(0, 0, 1, 1e308 * 10),
       "The region must be given as finite numbers."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Measure::FrameMeasurement m = Measure::frame(c.image, 7.25, c.region);
    EXPECT_EQ(m.timeSeconds, 7.25);  // unrounded in a failure record
    EXPECT_EQ(m.ire, 0.0);
    EXPECT_TRUE(m.histogram.luma.isEmpty());
    EXPECT_TRUE(m.histogram.blue.isEmpty());
    EXPECT_EQ(m.note, c.note);
  }
}

}  // namespace
