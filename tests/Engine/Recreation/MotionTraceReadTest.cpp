// The motion trace reading real files: frames at a fixed rate from one
// reader, their sizes, the range's bounds, files without pictures and an
// upright portrait clip; then a shot drawn here and encoded by the ffmpeg
// command traced end to end, in landscape and in portrait.

#include "Engine/Recreation/MotionTrace.h"
#include "Platform/QorError.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace motion_trace_read_test {

using namespace ReferenceMotionTrace;

QString made(const QString& name, const QStringList& args) {
  const QString file = TestSupport::sandboxRoot() + u'/' + name;
  QStringList all = args;
  all.append(file);
  return TestSupport::runFfmpeg(all) && QFileInfo(file).size() > 0 ? file : QString();
}

// The blocking calls run on a worker, as their callers run them; what they
// throw is thrown here.
template <class F>
auto onWorker(F f) -> decltype(f()) {
  using R = decltype(f());
  std::exception_ptr error;
  if constexpr (std::is_void_v<R>) {
    QtConcurrent::run([&] {
      try {
        f();
      } catch (...) {
        error = std::current_exception();
      }
    }).waitForFinished();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<R> out;
    QtConcurrent::run([&] {
      try {
        out.emplace(f());
      } catch (...) {
        error = std::current_exception();
      }
    }).waitForFinished();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
  }
}

QString readFailure(const std::function<void()>& run) {
  try {
    onWorker(run);
  } catch (const QorError& e) {
    return e.reason;
  }
  return {};
}

TEST(MotionTraceRead, SizesAreEvenAndAtMost360High) {
  EXPECT_EQ(readSize({1080, 1920}), QSize(202, 360));
  EXPECT_EQ(readSize({640, 360}), QSize(640, 360));
  EXPECT_EQ(readSize({1920, 1080}), QSize(640, 360));
  EXPECT_EQ(readSize({321, 181}), QSize(320, 180));
  EXPECT_EQ(readSize({1, 1}), QSize(2, 2));
}

TEST(MotionTraceRead, ReadsEverySecondPictureOfThirtyFramesASecondAtFifteen) {
  const QString file =
      made("counter-30fps.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=30:duration=31",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(file.isEmpty());
  const QList<Frame> frames = onWorker([&] { return readFrames(file, 0, 30, 1 / 15.0); });
  ASSERT_EQ(frames.size(), 180);
  for (qsizetype i = 0; i < frames.size(); ++i)
    ASSERT_NEAR(frames[i].seconds, i * 2 / 30.0, 1e-3) << i;
  EXPECT_EQ(frames.first().image.size(), QSize(64, 36));

  // A video slower than the rate asked for gives every picture in the range.
  const QString slow =
      made("counter-10fps.mp4", {"-f", "lavfi", "-i", "testsrc2=size=64x36:rate=10:duration=2",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(slow.isEmpty());
  const QList<Frame> every = onWorker([&] { return readFrames(slow, 0.5, 1.5, 1 / 15.0); });
  ASSERT_EQ(every.size(), 10);
  for (qsizetype i = 0; i < every.size(); ++i) EXPECT_NEAR(every[i].seconds, 0.5 + i * 0.1, 1e-3);

  EXPECT_EQ(readFailure([&] { trace(slow, 5, 6, 15); }), "No frames could be decoded");
}

TEST(MotionTraceRead, FailuresOfTheRangeAndTheFile) {
  const QString wav = TestSupport::sandboxRoot() + "/sound-only.wav";
  ASSERT_TRUE(MediaFiles::writeAll(wav, MediaFiles::silentWav(8000)));
  EXPECT_EQ(readFailure([&] { trace(wav, 0, 1, 15); }), "No video track");
  // Equal bounds fail before the file is looked at: a missing file gives
  // the same reason.
  EXPECT_EQ(readFailure([] { trace("/nowhere/at/all.mp4", 2, 2, 15); }),
            "toSeconds must be after fromSeconds");
  try {
    onWorker([] { trace("/nowhere/at/all.mp4", 0, 1, 15); });
    ADD_FAILURE() << "traced a missing file";
  } catch (const QorError& e) {
    EXPECT_EQ(e.kind, QorError::Kind::readFailed);
  }
}

TEST(MotionTraceRead, APortraitPhoneClipIsTracedUpright) {
  // Stored 320 × 180 with a black square on the left and a quarter-turn
  // display matrix: shown 180 × 320 with the square near the bottom.
  const QString stored =
      made("square-left.mp4",
           {"-f", "lavfi", "-i",
            "color=c=white:s=320x180:r=15:d=1,drawbox=x=20:y=60:w=60:h=60:c=black:t=fill", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(stored.isEmpty());
  const QString turned =
      made("square-portrait.mp4", {"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90"});
  ASSERT_FALSE(turned.isEmpty());
  const Trace upright = onWorker([&] { return trace(turned, 0, 1, 15); });
  ASSERT_EQ(upright.anchor.size(), 2);
  EXPECT_NEAR(upright.anchor[0], 0.5, 0.05);
  EXPECT_NEAR(upright.anchor[1], 1 - 50.0 / 320, 0.02);
  ASSERT_FALSE(upright.tracks.isEmpty());
  // 60 px of 180 wide and of 320 high.
  EXPECT_NEAR(upright.tracks[0].settled.w, 60.0 / 180, 0.02);
  EXPECT_NEAR(upright.tracks[0].settled.h, 60.0 / 320, 0.02);
}

// The shot: three dark labels slide in from the left over paper, one after
// another with ease-out, below a round mark; from 2.6 s the whole picture
// pulls back slowly to 0.8 of its size about the centre.
QImage shotFrame(QSize size, double t) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor("#F3EEE4"));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double W = size.width(), H = size.height();
  const double zoom = t < 2.6 ? 1 : 1 - 0.2 * std::min(1.0, (t - 2.6) / 1.4);
  p.translate(W / 2, H / 2);
  p.scale(zoom, zoom);
  p.translate(-W / 2, -H / 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor("#1F2A44"));
  const double unit = std::min(W, H);
  p.drawEllipse(QPointF(W * 0.5, H * 0.25), unit * 0.08, unit * 0.08);
  for (int k = 0; k < 3; ++k) {
    const double start = 0.3 + 0.5 * k;
    if (t < start) continue;
    const double u = std::min(1.0, (t - start) / 0.6);
    const double e = 1 - std::pow(1 - u, 3);
    const QRectF box(W * (0.1 + 0.25 * e), H * (0.5 + 0.13 * k), W * 0.3, H * 0.07);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor("#1F2A44"));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(QColor("#F3EEE4"));
    QFont font = p.font();
    font.setPixelSize(int(box.height() * 0.5));
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("Label %1").arg(k + 1));
  }
  return image;
}

QString encodedShot(QSize size, const QString& name) {
  QTemporaryDir pictures;
  for (int i = 0; i < 120; ++i)
    if (!shotFrame(size, i / 30.0).save(pictures.filePath(QString::asprintf("f%03d.png", i))))
      return {};
  return made(name, {"-framerate", "30", "-i", pictures.filePath("f%03d.png"), "-c:v", "libx264",
                     "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p"});
}

TEST(MotionTraceEndToEnd, ThreeLabelsSlideInThenThePicturePullsBack) {
  for (const QSize size : {QSize(640, 360), QSize(1080, 1920)}) {
    SCOPED_TRACE(size.height());
    const QString file = encodedShot(size, QString("labels-%1.mp4").arg(size.height()));
    ASSERT_FALSE(file.isEmpty());
    const Trace traced = onWorker([&] { return trace(file, 0, 4, 15); });
    ASSERT_TRUE(traced.reliable) << traced.summary.join('\n').toStdString();
    ASSERT_GE(traced.summary.size(), 2) << traced.summary.join('\n').toStdString();
    EXPECT_TRUE(
        traced.summary[0].startsWith("entrances: 3 slide-from-left; easing mostly ease-out"))
        << traced.summary[0].toStdString();
    // The mark is measured on the twice-eroded mask, so it shrinks a little
    // more than the picture does.
    EXPECT_TRUE(traced.summary[1].startsWith("camera: the picture ends at x0.7") ||
                traced.summary[1].startsWith("camera: the picture ends at x0.8"))
        << traced.summary[1].toStdString();
    ASSERT_FALSE(traced.camera.isEmpty());
    EXPECT_NEAR(traced.camera.last().scale, 0.8, 0.05);
    EXPECT_TRUE(traced.summary[1].contains(QString::fromUtf8("\u2014 a pull-back")));
    int slides = 0;
    for (const Track& t : traced.tracks)
      if (t.entrance) {
        ++slides;
        EXPECT_EQ(t.entrance->motion, "slide-from-left");
        EXPECT_EQ(t.entrance->easing, "ease-out");
      }
    EXPECT_EQ(slides, 3);
  }
}

}  // namespace motion_trace_read_test
