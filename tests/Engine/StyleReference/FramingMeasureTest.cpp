// How a reference frames people, through fixed face boxes and through the
// on-device detector, and the kind of piece framing and pacing make.

#include "Engine/StyleReference/FormatMeasure.h"
#include "Engine/StyleReference/FramingMeasure.h"

#include "Platform/Log.h"
#include "Platform/Media/FrameGrabber.h"
#include "Platform/Vision/FaceDetector.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTemporaryDir>

namespace {

using StyleReference::Format;
using StyleReference::Framing;
using StyleReference::Pacing;

// Each frame carries the face heights the port will report for it in its
// width (frame k is k + 1 pixels wide), so the port needs no state.
struct FixedFaces {
  QList<QList<double>> heights;  // per frame

  QList<QImage> images() const {
    QList<QImage> out;
    for (int k = 0; k < heights.size(); ++k) out.append(QImage(k + 1, 4, QImage::Format_RGBA8888));
    return out;
  }
  StyleReference::FaceBoxes port() const {
    return [heights = heights](const QImage& image) {
      QList<QRectF> boxes;
      for (double h : heights[image.width() - 1]) boxes.append(QRectF(0.1, 0.1, h * 0.8, h));
      return boxes;
    };
  }
};

FixedFaces frames(int count, const QList<double>& faces, int withFaces) {
  FixedFaces f;
  for (int k = 0; k < count; ++k) f.heights.append(k < withFaces ? faces : QList<double>{});
  return f;
}

TEST(FramingMeasure, FromFixedBoxes) {
  struct Case {
    const char* name;
    FixedFaces faces;
    Framing framing;
  };
  FixedFaces mixed;
  mixed.heights = {{0.04, 0.2}, {0.35}, {0.05}, {0.5, 0.3}};
  const Case cases[] = {
      {"28 frames without faces", frames(28, {}, 0), Framing{0, 0, 0, 0}},
      {"14 of 28 frames with one 0.4 face", frames(28, {0.4}, 14), Framing{0.5, 0.4, 1, 1}},
      {"a 0.04 face beside a 0.2 one is a solo frame", frames(1, {0.04, 0.2}, 1),
       Framing{1, 0.2, 0, 1}},
      {"exactly 0.35 is no close-up", frames(1, {0.35}, 1), Framing{1, 0.35, 0, 1}},
      {"exactly 0.05 is not counted", frames(3, {0.05}, 3), Framing{0, 0, 0, 0}},
      // Face frames: 0 (0.2, solo), 1 (0.35, solo), 3 (0.5 close-up, two).
      {"a mixture", mixed, Framing{0.75, 0.35, 0.333, 0.667}},
      {"a box taller than the frame counts as the whole height", frames(2, {1.5}, 1),
       Framing{0.5, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Framing> framing =
        StyleReference::framing(c.faces.images(), c.faces.port());
    ASSERT_TRUE(framing);
    EXPECT_EQ(*framing, c.framing);
  }
}

TEST(FramingMeasure, NoImagesNoFramingAndNoFormat) {
  const std::optional<Framing> framing = StyleReference::framing({}, frames(1, {0.4}, 1).port());
  EXPECT_FALSE(framing);
  Pacing pacing;
  pacing.cutsPerMinute = 30;
  EXPECT_FALSE(StyleReference::format(framing, pacing));
  EXPECT_FALSE(StyleReference::framing(QList<QImage>{}));
}

QImage portrait() {
  QImage image(QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"));
  EXPECT_FALSE(image.isNull());
  return image;
}

TEST(FramingMeasure, ThroughTheOnDeviceDetector) {
  QImage blank(640, 360, QImage::Format_RGBA8888);
  blank.fill(Qt::gray);
  const std::optional<Framing> framing = StyleReference::framing({portrait(), blank});
  ASSERT_TRUE(framing);
  EXPECT_EQ(framing->faceFrameRatio, 0.5);
  EXPECT_EQ(framing->soloRatio, 1);
  EXPECT_EQ(framing->closeUpRatio, 0);
  EXPECT_NEAR(framing->meanFaceHeight, 96.0 / 512, 0.02);
}

// People crossing a plaza far below the camera: figures, but no face tall
// enough to count, so a piece of such frames is scenery.
TEST(FramingMeasure, PeopleFarOffShowNoFaces) {
  MediaResult<FrameGrabber> grabber = FrameGrabber::open(
      QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4"));
  ASSERT_TRUE(grabber);
  QList<QImage> images;
  for (double at : {0.25, 1.25, 2.25, 3.25}) {
    MediaResult<FrameGrabber::Grab> grab = grabber->frame(at);
    ASSERT_TRUE(grab);
    images.append(grab->image);
  }
  const std::optional<Framing> framing = StyleReference::framing(images);
  ASSERT_TRUE(framing);
  EXPECT_EQ(*framing, (Framing{0, 0, 0, 0}));
  EXPECT_EQ(StyleReference::format(framing, std::nullopt), Format::scenery);
}

TEST(FramingMeasure, WithoutCascadesEveryFrameIsFaceless) {
  QTemporaryDir empty;
  Log::setSink([](const QString&) {});
  FaceDetector detector(empty.path());
  const std::optional<Framing> framing = StyleReference::framing(
      {portrait(), portrait()}, [&](const QImage& image) { return detector.detect(image); });
  Log::setSink(nullptr);
  ASSERT_TRUE(framing);
  EXPECT_EQ(*framing, (Framing{0, 0, 0, 0}));
}

TEST(FormatMeasure, FromFramingAndPacing) {
  struct Case {
    const char* name;
    double faceFrameRatio;
    double meanFaceHeight;
    std::optional<double> cutsPerMinute;  // no pacing when absent
    Format format;
  };
  const Case cases[] = {
      {"few faces, fast cutting", 0.10, 0.3, 30, Format::montage},
      {"few faces, no pacing", 0.10, 0.3, std::nullopt, Format::scenery},
      {"few faces, exactly 25 cuts a minute", 0.10, 0.3, 25, Format::scenery},
      {"faces most of the time, large", 0.7, 0.2, 5, Format::talkingHead},
      {"faces most of the time, large, no pacing", 0.7, 0.2, std::nullopt, Format::talkingHead},
      {"faces most of the time, exactly 0.15 tall", 0.7, 0.15, 5, Format::mixed},
      {"faces in under a third, 20 cuts a minute", 0.3, 0.2, 20, Format::montage},
      {"faces in under a third, exactly 18 cuts a minute", 0.3, 0.2, 18, Format::mixed},
      {"faces in under a third, no pacing", 0.3, 0.2, std::nullopt, Format::mixed},
      {"faces in exactly 0.15 of the frames, fast cutting", 0.15, 0.2, 30, Format::montage},
      {"faces in half the frames", 0.5, 0.2, 30, Format::mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framing framing;
    framing.faceFrameRatio = c.faceFrameRatio;
    framing.meanFaceHeight = c.meanFaceHeight;
    std::optional<Pacing> pacing;
    if (c.cutsPerMinute) {
      pacing.emplace();
      pacing->cutsPerMinute = *c.cutsPerMinute;
    }
    EXPECT_EQ(StyleReference::format(framing, pacing), c.format);
  }
}

}  // namespace
