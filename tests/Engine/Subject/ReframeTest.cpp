// Subject reframing: keyframes for a canvas of another shape and the
// transform they feed, the sample times of a range, the steadied path, the
// subject found in real photographs and drawn pictures, the upright read of
// a turned phone clip, and a track stopped by its cancel flag.

#include "Engine/Subject/Reframe.h"
#include "Platform/Media/ThumbnailReader.h"
#include "Platform/Vision/FaceDetector.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTask>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <cmath>

namespace reframe_test {
namespace {

const QString kPortraitPath = QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/astronaut.jpg");
const QString kWalkingPath =
    QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4");

// The astronaut's face, measured by hand (tests/fixtures/faces/README.md),
// in pixels of the 512-pixel portrait.
const QRectF kPortraitFace(183, 76, 89, 96);

Reframe::Sample at(double t, double cx, double cy, const QString& method) {
  return {t, cx, cy, method};
}

QImage portrait() {
  QImage image(kPortraitPath);
  EXPECT_FALSE(image.isNull());
  return image;
}

// Grey noise, and on it a bright disc of radius 70 at `disc` when given.
// (A disc the size of a head is taken by the upper-body cascade for one.)
QImage noiseWithDisc(std::optional<QPointF> disc) {
  QImage image(480, 270, QImage::Format_RGB32);
  QRandomGenerator random(11);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = 60 + int(random.bounded(60));
      image.setPixel(x, y, qRgb(v, v, v));
    }
  if (disc) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 250, 250));
    painter.drawEllipse(*disc, 70, 70);
  }
  return image;
}

// ---- keyframes ------------------------------------------------------------------

TEST(ReframeKeyframes, ZoomToCoverAndPanClampedToTheEdges) {
  struct Case {
    const char* name;
    QSizeF clip;
    QSizeF canvas;
    Reframe::Sample sample;
    double scale;
    double panRange;
    double x;
    double y;
  } cases[] = {
      // Fitted inside (0.5625), then zoomed 3.1605 to cover the height.
      {"landscape clip on a vertical canvas",
       {1920, 1080},
       {1080, 1920},
       at(0, 0.7, 0.2, Reframe::kFace),
       3.16,
       1.08,
       -0.632,
       0},
      // Square counts as landscape: the clip fills it, no zoom, 420 px of
      // pan either way, and 0.9 asks for more than that.
      {"landscape clip on a square canvas, clamped",
       {1920, 1080},
       {1080, 1080},
       at(0, 0.9, 0.5, Reframe::kFace),
       1,
       0.389,
       -0.389,
       0},
      {"portrait clip on a landscape canvas",
       {1080, 1920},
       {1920, 1080},
       at(0, 0.5, 0.2, Reframe::kHuman),
       3.16,
       0,
       0,
       0.948},
      {"same shape: nothing to pan",
       {1920, 1080},
       {1920, 1080},
       at(0, 0.1, 0.9, Reframe::kFace),
       1,
       0,
       0,
       0},
      {"subject left of centre pans right",
       {1920, 1080},
       {1080, 1920},
       at(0, 0.3, 0.5, Reframe::kAttention),
       3.16,
       1.08,
       0.632,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reframe::Keyframes k = Reframe::keyframes({c.sample}, c.clip, c.canvas);
    EXPECT_DOUBLE_EQ(k.scale, c.scale);
    EXPECT_DOUBLE_EQ(k.panRange, c.panRange);
    ASSERT_EQ(k.keyframes.size(), 1);
    EXPECT_EQ(k.keyframes[0], (Reframe::Keyframe{0, c.scale, c.x, c.y}));
  }
}

TEST(ReframeKeyframes, SizesNotAboveZeroGiveNoKeyframes) {
  const QList<Reframe::Sample> path{at(0, 0.7, 0.5, Reframe::kFace)};
  const QSizeF sizes[][2] = {{{0, 1080}, {1080, 1920}},
                             {{1920, 1080}, {1080, 0}},
                             {{-1920, 1080}, {1080, 1920}},
                             {{1920, std::nan("")}, {1080, 1920}}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0].width() << "x" << s[0].height() << " on "
                                    << s[1].width() << "x" << s[1].height());
    EXPECT_EQ(Reframe::keyframes(path, s[0], s[1]), (Reframe::Keyframes{{}, 1, 0}));
  }
}

TEST(ReframeKeyframes, ARunAtOnePlaceIsItsFirstAndLastKeyframe) {
  const QSizeF clip(1920, 1080), canvas(1080, 1920);
  QList<Reframe::Sample> path;
  for (double t : {0.0, 0.5, 1.0, 1.5}) path.append(at(t, 0.5, 0.5, Reframe::kFace));
  path.append(at(2.0, 0.7, 0.5, Reframe::kFace));
  path.append(at(2.5, 0.7, 0.9, Reframe::kFace));  // y has no room: the same offset
  path.append(at(3.0, 0.5, 0.5, Reframe::kFace));
  const Reframe::Keyframes k = Reframe::keyframes(path, clip, canvas);
  const QList<Reframe::Keyframe> expected{{0, 3.16, 0, 0},
                                          {1.5, 3.16, 0, 0},
                                          {2.0, 3.16, -0.632, 0},
                                          {2.5, 3.16, -0.632, 0},
                                          {3.0, 3.16, 0, 0}};
  EXPECT_EQ(k.keyframes, expected);
}

TEST(ReframeKeyframes, TheTransformCarriesTheKeyframesAndKeepsTurnsAndFlips) {
  const Reframe::Keyframes k{
      {{0, 3.16, 0.2, 0}, {1.5, 3.16, 0.2, 0}, {3, 3.16, -0.4, 0}}, 3.16, 1.08};
  ClipTransform current;
  current.rotateDeg = 90;
  current.flipH = true;
  current.x = 0.3;
  current.ramp = ClipTransform::Ramp{};
  current.keyframes = QList<ClipTransform::Keyframe>{{0, 2, 0.1, 0.1}, {9, 2, 0.1, 0.1}};
  const ClipTransform t = Reframe::transform(k, current);
  EXPECT_EQ(t.rotateDeg, 90);
  EXPECT_TRUE(t.flipH);
  EXPECT_FALSE(t.flipV);
  EXPECT_FALSE(t.ramp) << "a ramp would fight the keyframes";
  EXPECT_DOUBLE_EQ(t.scale, 3.16);
  EXPECT_DOUBLE_EQ(t.x, 0.2);
  ASSERT_TRUE(t.keyframes);
  // The compositor's clock is the samples' clock: at each keyframe's time
  // the transform resolves to that keyframe, and between two it glides.
  for (const Reframe::Keyframe& f : k.keyframes) {
    SCOPED_TRACE(f.t);
    const ClipTransform::Resolved r = t.resolved(f.t);
    EXPECT_NEAR(r.scale, f.scale, 1e-9);
    EXPECT_NEAR(r.x, f.x, 1e-9);
    EXPECT_NEAR(r.y, f.y, 1e-9);
  }
  const double between = t.resolved(2.25).x;
  EXPECT_LT(between, 0.2);
  EXPECT_GT(between, -0.4);

  // One keyframe is a still crop: no list, its offsets in the plain fields.
  const ClipTransform still =
      Reframe::transform({{{0, 3.16, -0.632, 0}}, 3.16, 1.08}, std::nullopt);
  EXPECT_FALSE(still.keyframes);
  EXPECT_NEAR(still.resolved(5).x, -0.632, 1e-9);
  // A centred crop that needs no zoom is the identity: nothing to store.
  EXPECT_TRUE(Reframe::transform({{{0, 1, 0, 0}}, 1, 0}, std::nullopt).isIdentity());
}

// ---- sampling -------------------------------------------------------------------

TEST(ReframeSampling, EveryHalfSecondUpToAndIncludingTheEnd) {
  struct Case {
    const char* name;
    double from;
    double to;
    qsizetype count;
    double last;
  } cases[] = {
      {"2 s", 0, 2, 5, 2},
      {"10 s", 0, 10, 21, 10},
      {"end a hair early", 0, 1.9995, 5, 2},  // within the 0.001 s allowance
      {"end just short", 0, 1.998, 4, 1.5},
      {"end before start: one sample", 3, 1, 1, 3},
      {"empty range", 4.2, 4.2, 1, 4.2},
      {"ten minutes from 7.3 s, no drift", 7.3, 607.3, 1201, 607.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<double> times = Reframe::sampleTimes(c.from, c.to);
    ASSERT_EQ(times.size(), c.count);
    EXPECT_DOUBLE_EQ(times.first(), c.from);
    EXPECT_NEAR(times.last(), c.last, 1e-9);
    for (qsizetype i = 1; i < times.size(); ++i) EXPECT_NEAR(times[i] - times[i - 1], 0.5, 1e-9);
  }
}

TEST(ReframeSampling, CentreModeReadsNoFrameAndGivesTwoKeyframes) {
  // A file that does not exist: centre mode never opens it.
  const QString missing = TestSupport::sandboxRoot() + QStringLiteral("/no-such-clip.mp4");
  const Reframe::Track centre = Reframe::trackHere(missing, 3, 5, false);
  EXPECT_EQ(centre.framesRead, 0);
  ASSERT_EQ(centre.samples.size(), 5);
  for (qsizetype i = 0; i < 5; ++i)
    EXPECT_EQ(centre.samples[i], at(0.5 * double(i), 0.5, 0.5, Reframe::kCenter));
  EXPECT_EQ(centre.counts, (Reframe::MethodCounts{0, 0, 0, 0, 5}));
  const QList<Reframe::Sample> smoothed = Reframe::smooth(centre.samples);
  EXPECT_EQ(smoothed, centre.samples);
  const Reframe::Keyframes k = Reframe::keyframes(smoothed, {1920, 1080}, {1080, 1920});
  EXPECT_EQ(k.keyframes, (QList<Reframe::Keyframe>{{0, 3.16, 0, 0}, {2, 3.16, 0, 0}}));

  // Looking for the subject in that file: every sample "none", centred.
  const Reframe::Track none = Reframe::trackHere(missing, 3, 5, true);
  EXPECT_EQ(none.framesRead, 0);
  EXPECT_EQ(none.counts, (Reframe::MethodCounts{0, 0, 0, 5, 0}));
  EXPECT_EQ(none.samples.last(), at(2, 0.5, 0.5, Reframe::kNone));
  EXPECT_EQ(none.counts.summary(), QString());
}

TEST(ReframeSampling, AClipIsReadForwardAndEachFrameLocated) {
  // The walking clip is 4 s long: 0.5 s to 2.5 s is five frames, with
  // times from the range's start.
  const Reframe::Track track = Reframe::trackHere(kWalkingPath, 0.5, 2.5, true);
  EXPECT_EQ(track.framesRead, 5);
  ASSERT_EQ(track.samples.size(), 5);
  for (qsizetype i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(track.samples[i].t, 0.5 * double(i));
    EXPECT_NE(track.samples[i].method, Reframe::kCenter);
  }
  EXPECT_EQ(track.counts, Reframe::countMethods(track.samples));
  EXPECT_GT(track.counts.tracked(), 0) << "people walk through every frame";
}

TEST(ReframeSampling, CountsAreSummedPerMethodInNameOrder) {
  QList<Reframe::Sample> samples;
  for (int i = 0; i < 16; ++i) samples.append(at(i, 0.4, 0.4, Reframe::kFace));
  samples.append(at(16, 0.4, 0.4, Reframe::kAttention));
  samples.append(at(17, 0.4, 0.4, Reframe::kAttention));
  for (int i = 18; i < 21; ++i) samples.append(at(i, 0.5, 0.5, Reframe::kNone));
  const Reframe::MethodCounts counts = Reframe::countMethods(samples);
  EXPECT_EQ(counts, (Reframe::MethodCounts{16, 0, 2, 3, 0}));
  EXPECT_EQ(counts.tracked(), 18);
  EXPECT_EQ(counts.summary(), QStringLiteral("attention 2, face 16"));
  EXPECT_EQ((Reframe::MethodCounts{1, 2, 3, 0, 0}).summary(),
            QStringLiteral("attention 3, face 1, human 2"));
}

// ---- smoothing ------------------------------------------------------------------

TEST(ReframeSmoothing, TheHeldPositionMovesInStepsOfTheDeadBand) {
  struct Case {
    const char* name;
    QList<Reframe::Sample> in;
    QList<QPointF> out;  // the smoothed (cx, cy) of each sample
  } cases[] = {
      {"empty", {}, {}},
      // A "none" first sample starts at the centre, whatever it holds; the
      // face then pulls the average 0.3 of the way: 0.62, past the band.
      {"first sample found nothing",
       {at(0, 0.9, 0.1, Reframe::kNone), at(0.5, 0.9, 0.5, Reframe::kFace)},
       {{0.5, 0.5}, {0.62, 0.5}}},
      // 0.524 is 0.024 away from 0.5: held. 0.5408 is 0.0408 away: taken,
      // rounded to 0.541. y stays put, axis by axis.
      {"small moves are held until the average has moved enough",
       {at(0, 0.5, 0.5, Reframe::kFace), at(0.5, 0.58, 0.5, Reframe::kFace),
        at(1, 0.58, 0.5, Reframe::kFace)},
       {{0.5, 0.5}, {0.5, 0.5}, {0.541, 0.5}}},
      // "none" and "center" samples do not pull: the position stays.
      {"samples without a subject hold the position",
       {at(0, 0.2, 0.3, Reframe::kHuman), at(0.5, 0.5, 0.5, Reframe::kNone),
        at(1, 0.5, 0.5, Reframe::kCenter), at(1.5, 0.8, 0.3, Reframe::kAttention)},
       {{0.2, 0.3}, {0.2, 0.3}, {0.2, 0.3}, {0.38, 0.3}}},
      {"positions are rounded to three decimals",
       {at(0, 0.123456, 0.654321, Reframe::kFace)},
       {{0.123, 0.654}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QList<Reframe::Sample> out = Reframe::smooth(c.in, Reframe::kAlpha, Reframe::kMinMove);
    ASSERT_EQ(out.size(), c.out.size());
    for (qsizetype i = 0; i < out.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out[i].t, c.in[i].t);
      EXPECT_EQ(out[i].method, c.in[i].method);
      EXPECT_DOUBLE_EQ(out[i].cx, c.out[i].x());
      EXPECT_DOUBLE_EQ(out[i].cy, c.out[i].y());
    }
  }
}

// ---- locating -------------------------------------------------------------------

TEST(ReframeLocating, FaceThenUpperBodyThenSalientObjectThenCentre) {
  MediaResult<ThumbnailReader> walking = ThumbnailReader::open(kWalkingPath);
  ASSERT_TRUE(walking);
  // At 1 s the clip shows people far off, their faces too small to find;
  // the two walking side by side right of the lamp post are boxed by their
  // heads and shoulders (measured by hand, pixels of the 512 × 384 frame).
  const MediaResult<QImage> walkingFrame =
      walking->frame(1.0, Reframe::kTolerance, QSize(Reframe::kBox, Reframe::kBox));
  ASSERT_TRUE(walkingFrame);
  ASSERT_TRUE(FaceDetector::forThisThread().detect(*walkingFrame).isEmpty());

  QImage grey(480, 270, QImage::Format_RGB32);
  grey.fill(QColor(128, 128, 128));

  // The portrait whole on a wide grey picture: its face is a tenth of the
  // shorter side, below the share the first search looks for, so only the
  // search at every scale finds it.
  QImage smallFace(1280, 960, QImage::Format_RGB32);
  smallFace.fill(QColor(128, 128, 128));
  {
    QPainter painter(&smallFace);
    painter.drawImage(QPoint(400, 200), portrait());
  }
  ASSERT_TRUE(FaceDetector::forThisThread().detect(smallFace, Reframe::kLargeFace).isEmpty());

  struct Case {
    const char* name;
    QImage image;
    QString method;
    QRectF centreWithin;  // pixels of the picture
  } cases[] = {
      {"the portrait's face", portrait(), Reframe::kFace, kPortraitFace},
      {"a small face", smallFace, Reframe::kFace, kPortraitFace.translated(400, 200)},
      {"walkers with no face large enough", *walkingFrame, Reframe::kHuman,
       QRectF(340, 75, 55, 50)},
      {"a bright disc on noise", noiseWithDisc(QPointF(330, 120)), Reframe::kAttention,
       QRectF(320, 110, 20, 20)},  // the disc's centre
      {"a flat grey frame", grey, Reframe::kNone, QRectF(239, 134, 2, 2)},
      {"noise alone", noiseWithDisc(std::nullopt), Reframe::kNone, QRectF(239, 134, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reframe::Sample s = Reframe::locate(c.image, 2.5);
    EXPECT_EQ(s.method, c.method);
    EXPECT_EQ(s.t, 2.5);
    const QPointF centre(s.cx * c.image.width(), s.cy * c.image.height());
    EXPECT_TRUE(c.centreWithin.contains(centre)) << centre.x() << ", " << centre.y();
  }
}

TEST(ReframeLocating, TheLargerFaceWinsOverTheMoreCentralOne) {
  // The portrait whole on the left, and at half size right of the middle.
  QImage two(1024, 512, QImage::Format_RGB32);
  two.fill(QColor(90, 90, 90));
  {
    QPainter painter(&two);
    painter.drawImage(QPoint(0, 0), portrait());
    painter.drawImage(QRect(560, 128, 256, 256), portrait());
  }
  ASSERT_GE(FaceDetector::forThisThread().detect(two).size(), 2) << "both faces are found";
  const Reframe::Sample s = Reframe::locate(two, 0);
  EXPECT_EQ(s.method, Reframe::kFace);
  EXPECT_TRUE(kPortraitFace.contains(QPointF(s.cx * 1024, s.cy * 512)))
      << s.cx * 1024 << ", " << s.cy * 512;
}

// ---- the upright picture --------------------------------------------------------

TEST(ReframeUpright, ATurnedPhoneClipIsLocatedAsItIsShown) {
  // The portrait stored on its side, turned a quarter clockwise, with the
  // display matrix that turns it back (the ffmpeg command shows it upright).
  // Read as stored, no face is found where the portrait has one.
  const QString stored = TestSupport::sandboxRoot() + QStringLiteral("/reframe-stored.mp4");
  const QString turned = TestSupport::sandboxRoot() + QStringLiteral("/reframe-turned.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-loop", "1", "-i", kPortraitPath, "-t", "1", "-r", "10",
                                      "-vf", "transpose=clock", "-c:v", "libx264", "-pix_fmt",
                                      "yuv420p", stored}));
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-i", stored, "-map", "0", "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}));

  const Reframe::Track track = Reframe::trackHere(turned, 0, 0.5, true);
  ASSERT_EQ(track.samples.size(), 2);
  EXPECT_EQ(track.framesRead, 2);
  for (const Reframe::Sample& s : track.samples) {
    SCOPED_TRACE(s.t);
    EXPECT_EQ(s.method, Reframe::kFace);
    EXPECT_TRUE(kPortraitFace.contains(QPointF(s.cx * 512, s.cy * 512)))
        << s.cx * 512 << ", " << s.cy * 512;
  }
}

// ---- the worker -----------------------------------------------------------------

TEST(ReframeWorker, TrackResumesOnTheCallingThreadWithTheSamplesOfTrackHere) {
  QThread* resumedOn = nullptr;
  const auto run = [&]() -> QCoro::Task<Reframe::Track> {
    Reframe::Track t =
        co_await Reframe::track(QUrl::fromLocalFile(kWalkingPath), 0, 1, true, CancelFlag());
    resumedOn = QThread::currentThread();
    co_return t;
  };
  const Reframe::Track track = QCoro::waitFor(run());
  EXPECT_EQ(resumedOn, QThread::currentThread());
  EXPECT_EQ(track.framesRead, 3);
  EXPECT_EQ(track, Reframe::trackHere(kWalkingPath, 0, 1, true)) << "the same answer as here";
}

// The outcome of one track() call, filled in on the main thread.
struct Outcome {
  std::optional<Reframe::Track> track;
  bool cancelled = false;
  bool finished = false;
};
QCoro::Task<> runTrack(QUrl url, double from, double to, bool subject, CancelFlag cancel,
                       Outcome* out) {
  try {
    out->track = co_await Reframe::track(url, from, to, subject, cancel);
  } catch (const CancelledError&) {
    out->cancelled = true;
  }
  out->finished = true;
}

TEST(ReframeWorker, ACancelStopsATrack) {
  // Ten minutes at one frame a second: 1,201 samples, far longer to locate
  // than the test waits before it cancels.
  const QString longClip = TestSupport::sandboxRoot() + QStringLiteral("/reframe-long.mp4");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i",
                                      "testsrc=size=320x180:rate=1:duration=600", "-c:v", "libx264",
                                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", longClip}));
  const QUrl url = QUrl::fromLocalFile(longClip);

  // Raised before the work starts: no samples.
  CancelFlag early;
  early.cancel();
  Outcome before;
  QCoro::Task<> first = runTrack(url, 0, 600, true, early, &before);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return before.finished; }));
  EXPECT_TRUE(before.cancelled);
  EXPECT_FALSE(before.track);

  // Raised while the worker reads.
  ASSERT_TRUE(TestSupport::waitUntil([] { return Reframe::worker().activeThreads() == 0; }));
  CancelFlag cancel;
  Outcome during;
  QCoro::Task<> second = runTrack(url, 0, 600, true, cancel, &during);
  ASSERT_TRUE(TestSupport::waitUntil([] { return Reframe::worker().activeThreads() == 1; }));
  cancel.cancel();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return during.finished; }));
  EXPECT_TRUE(during.cancelled) << "a stopped track gives no samples";
  EXPECT_FALSE(during.track);
  ASSERT_TRUE(TestSupport::waitUntil([] { return Reframe::worker().activeThreads() == 0; }));

  // The worker is free for the next call.
  Outcome next;
  QCoro::Task<> third = runTrack(url, 0, 1, false, CancelFlag(), &next);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return next.finished; }));
  ASSERT_TRUE(next.track);
  EXPECT_EQ(next.track->samples.size(), 3);
}

}  // namespace
}  // namespace reframe_test
