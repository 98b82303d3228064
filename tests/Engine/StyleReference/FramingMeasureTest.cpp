// How a reference frames people, through fixed face boxes and through the
// on-device detector, and the kind of piece framing and pacing make.

#include "Engine/MeasureRecords/Measurements.h"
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
  const StyleReference::FramingRead none = StyleReference::readFraming(QList<QImage>{});
  EXPECT_FALSE(none.framing);
  EXPECT_TRUE(none.refusal.isEmpty());
}

QImage portrait() {
  QImage image(QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg"));
  EXPECT_FALSE(image.isNull());
  return image;
}

// The astronaut's head measured by hand once, crown of the hair to the
// chin, in pixels of the 512-pixel portrait; the frontal cascade boxes her
// face from y 66 to 162.
constexpr double kHeadTop = 15;
constexpr double kHeadBottom = 177;

// Faces are read as heads: the cascade's box scaled to the head.
TEST(FramingMeasure, ThroughTheOnDeviceDetectorFacesAreHeads) {
  QImage blank(640, 360, QImage::Format_RGBA8888);
  blank.fill(Qt::gray);
  const StyleReference::FramingRead read = StyleReference::readFraming({portrait(), blank});
  EXPECT_TRUE(read.refusal.isEmpty());
  ASSERT_TRUE(read.framing);
  const Framing& framing = *read.framing;
  EXPECT_EQ(framing.faceFrameRatio, 0.5);
  EXPECT_EQ(framing.soloRatio, 1);
  EXPECT_EQ(framing.closeUpRatio, 0);
  EXPECT_NEAR(framing.meanFaceHeight, (kHeadBottom - kHeadTop) / 512, 0.02);

  // Her head fills 0.4 of a 400-pixel square cut around it: a close-up,
  // where the bare cascade box (0.24 of the height) reads as none.
  const QImage closeUp = portrait().copy(56, 0, 400, 400);
  const StyleReference::FramingRead close = StyleReference::readFraming({closeUp});
  ASSERT_TRUE(close.framing);
  EXPECT_NEAR(close.framing->meanFaceHeight, (kHeadBottom - kHeadTop) / 400, 0.03);
  EXPECT_EQ(close.framing->closeUpRatio, 1);
  EXPECT_EQ(StyleReference::format(close.framing, std::nullopt), Format::talkingHead);
}

// A frame that looks like the last one searched takes its heads; one that
// differs is searched: the portrait, again re-encoded, a blank, and the
// portrait after the blank read as four frames searched one by one.
TEST(FramingMeasure, AFrameLikeTheLastSearchedTakesItsHeads) {
  QImage blank(512, 512, QImage::Format_RGBA8888);
  blank.fill(Qt::gray);
  QImage again = portrait().convertToFormat(QImage::Format_RGBA8888);
  for (int y = 0; y < again.height(); ++y) {
    uchar* row = again.scanLine(y);
    for (int x = 0; x < 4 * again.width(); ++x)
      if (x % 4 != 3) row[x] = uchar(std::clamp(row[x] + ((x * 7 + y * 13) % 5 - 2), 0, 255));
  }
  const StyleReference::FramingRead together =
      StyleReference::readFraming({portrait(), again, blank, portrait()});
  const StyleReference::FramingRead one = StyleReference::readFraming({portrait()});
  ASSERT_TRUE(together.framing);
  ASSERT_TRUE(one.framing);
  EXPECT_EQ(together.framing->faceFrameRatio, 0.75);
  EXPECT_EQ(together.framing->soloRatio, 1);
  EXPECT_EQ(together.framing->meanFaceHeight, one.framing->meanFaceHeight);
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
  const std::optional<Framing> framing = StyleReference::readFraming(images).framing;
  ASSERT_TRUE(framing);
  EXPECT_EQ(*framing, (Framing{0, 0, 0, 0}));
  EXPECT_EQ(StyleReference::format(framing, std::nullopt), Format::scenery);
}

// Without the cascades nothing says whether a frame shows a face: the
// reading refuses, naming the package, rather than reading 0, 0, 0, 0.
TEST(FramingMeasure, WithoutCascadesTheReadingRefusesNamingThePackage) {
  QTemporaryDir empty;
  Log::setSink([](const QString&) {});
  FaceDetector detector(empty.path());
  const StyleReference::FramingRead read =
      StyleReference::readFraming({portrait(), portrait()}, detector);
  const StyleReference::FramingRead nothing = StyleReference::readFraming({}, detector);
  Log::setSink(nullptr);
  EXPECT_FALSE(read.framing);
  EXPECT_EQ(read.refusal, FaceDetector::unavailableText());
  EXPECT_TRUE(read.refusal.contains("opencv-data")) << read.refusal.toStdString();
  EXPECT_TRUE(read.refusal.contains("haarcascade_frontalface_alt.xml"));
  EXPECT_FALSE(nothing.framing);
  EXPECT_TRUE(nothing.refusal.isEmpty());
  // The analysis carries the sentence as its failure.
  EXPECT_EQ((StyleReference::ReferenceError{"talk.mp4", read.refusal}.message()), read.refusal);
  EXPECT_EQ((StyleReference::ReferenceError{"talk.mp4"}.message()),
            "Couldn't read talk.mp4 as video or an image.");
  // Caught as any general error, it keeps that sentence.
  for (const QString& why : {read.refusal, QString()}) {
    const StyleReference::ReferenceError thrown{"talk.mp4", why};
    const QorError general =
        QorError::of(std::make_exception_ptr(thrown), QStringLiteral("something else"));
    EXPECT_EQ(general.errorDescription(), thrown.message());
    EXPECT_EQ(QString::fromUtf8(thrown.what()), thrown.message());
  }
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
