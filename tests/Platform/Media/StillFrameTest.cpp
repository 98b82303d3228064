#include "Platform/Media/StillFrame.h"

#include "MediaFixtures.h"
#include "Platform/Media/HeifStill.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QThread>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Mean absolute difference over all channels; images must be the same size.
double meanDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 4; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (double(x.width()) * x.height() * 4);
}

// counter.mp4's frame n is flat grey of limited-range luma 16 + 4n.
int frameIndex(const QImage& image) {
  const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
  return int(std::lround(centre.red() * 219.0 / 255.0 / 4.0));
}

MediaResult<QImage> grab(const char* fixture, double seconds, QSize box = {},
                         const StillFrame::Options& options = {}) {
  const QString file = MediaFixtures::path(fixture);
  if (file.isEmpty())
    return MediaError{MediaErrorKind::Failed, QStringLiteral("ffmpeg could not make the fixture")};
  return StillFrame::frame(file, seconds, box, options);
}

TEST(StillFrame, FitSizeKeepsAspectAndNeverEnlarges) {
  struct Case {
    QSize display, box, expected;
  } cases[] = {
      {{160, 90}, {80, 80}, {80, 45}},
      {{160, 90}, {320, 180}, {160, 90}},
      {{160, 90}, {160, 10}, {18, 10}},
      {{90, 160}, {45, 45}, {25, 45}},
      {{160, 90}, {0, 0}, {160, 90}},
      {{160, 90}, {-1, 50}, {160, 90}},
      {{4000, 1}, {100, 100}, {100, 1}},
      {{40000, 20000}, {}, {16384, 8192}},
      {{}, {100, 100}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.display) + " in " + testing::PrintToString(c.box));
    EXPECT_EQ(StillFrame::fitSize(c.display, c.box), c.expected);
  }
}

TEST(StillFrame, PicksTheFrameNearestTheTime) {
  struct Case {
    const char* name;
    double seconds;
    int frame;
  } cases[] = {
      {"start", 0.0, 0},
      {"on a frame", 1.0, 25},
      {"just after a frame", 1.01, 25},
      {"nearer the next frame", 1.03, 26},
      {"a tie goes to the earlier frame", 0.02, 0},
      {"before a keyframe, from the previous group", 0.39, 10},
      {"just after a keyframe", 0.41, 10},
      {"last frame", 1.96, 49},
      {"past the end gives the last frame", 10.0, 49},
      {"infinity gives the last frame", std::numeric_limits<double>::infinity(), 49},
      {"negative time gives the first frame", -1.0, 0},
      {"not a number gives the first frame", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = grab("counter.mp4", c.seconds);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(frameIndex(result.value()), c.frame);
  }
}

TEST(StillFrame, FitsEveryKindOfPictureIntoTheBox) {
  struct Case {
    const char* fixture;
    QSize box, expected;
  } cases[] = {
      {"h264_aac.mp4", {80, 80}, {80, 45}},  {"h264_aac.mp4", {320, 180}, {160, 90}},
      {"h264_aac.mp4", {}, {160, 90}},       {"prores.mov", {64, 64}, {64, 36}},
      {"turned270.mp4", {45, 45}, {25, 45}}, {"turned90.mp4", {}, {90, 160}},
      {"anamorphic.mp4", {}, {320, 90}},     {"anamorphic.mp4", {160, 160}, {160, 45}},
      {"still.png", {40, 40}, {40, 23}},     {"still.jpg", {}, {160, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " in " + testing::PrintToString(c.box));
    const auto result = grab(c.fixture, 0.5, c.box);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_EQ(result.value().size(), c.expected);
    EXPECT_EQ(result.value().format(), QImage::Format_RGBA8888);
  }
}

TEST(StillFrame, DifferentTimesGiveDifferentPictures) {
  for (const char* fixture : {"h264_aac.mp4", "prores.mov"}) {
    SCOPED_TRACE(fixture);
    const auto early = grab(fixture, 0.2);
    const auto late = grab(fixture, 0.8);
    const auto lateAgain = grab(fixture, 0.8);
    ASSERT_TRUE(early.ok() && late.ok() && lateAgain.ok());
    EXPECT_GT(meanDifference(early.value(), late.value()), 1.0);
    EXPECT_EQ(late.value(), lateAgain.value());
  }
}

// Each turned file holds the same coded pictures as its upright fixture.
TEST(StillFrame, TurnsThePictureAsTheFileAsks) {
  struct Case {
    const char* fixture;
    const char* upright;
    QTransform turn;
  } cases[] = {
      {"turned270.mp4", "h264_aac.mp4", QTransform(0, 1, -1, 0, 0, 0)},  // clockwise
      {"turned90.mp4", "h264_aac.mp4", QTransform(0, -1, 1, 0, 0, 0)},   // anticlockwise
      {"exif6.jpg", "still.jpg", QTransform(0, 1, -1, 0, 0, 0)},         // EXIF orientation 6
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const auto upright = grab(c.upright, 0.5);
    const auto turned = grab(c.fixture, 0.5);
    ASSERT_TRUE(upright.ok()) << upright.error().message.toStdString();
    ASSERT_TRUE(turned.ok()) << turned.error().message.toStdString();
    EXPECT_EQ(turned.value(), upright.value().transformed(c.turn));

    StillFrame::Options stored;
    stored.appliesPreferredTransform = false;
    const auto unturned = grab(c.fixture, 0.5, {}, stored);
    ASSERT_TRUE(unturned.ok());
    EXPECT_EQ(unturned.value(), upright.value());
  }
}

TEST(StillFrame, ImageFilesGiveTheirPicture) {
  for (const char* fixture : {"still.png", "still.jpg"}) {
    SCOPED_TRACE(fixture);
    const QImage reference(MediaFixtures::path(fixture));
    ASSERT_FALSE(reference.isNull());
    for (double seconds : {0.0, 5.0}) {
      const auto result = grab(fixture, seconds);
      ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
      ASSERT_EQ(result.value().size(), reference.size());
      // PNG is lossless; JPEG decoders may differ by rounding.
      EXPECT_LT(meanDifference(result.value(), reference),
                QString(fixture).endsWith("png") ? 0.01 : 2.0);
    }
  }
}

// FFmpeg cannot open HEIC; its picture comes through libheif, fitted into
// the box like any other, and a damaged one fails with a message.
TEST(StillFrame, HeicStillsAreReadThroughLibheif) {
  QImage halves(64, 36, QImage::Format_RGB32);
  halves.fill(QColor(255, 0, 0));
  for (int y = 0; y < 36; ++y)
    for (int x = 32; x < 64; ++x) halves.setPixel(x, y, qRgb(0, 0, 255));
  const QString path = MediaFixtures::writeFile("halves.heic", {});
  if (!HeifStill::write(halves, path, 90)) GTEST_SKIP() << "libheif has no HEVC encoder here";
  const struct { QSize box, expected; } cases[] = {{{}, {64, 36}}, {{32, 32}, {32, 18}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.box));
    const auto result = StillFrame::frame(path, 3.0, c.box);
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const QImage& picture = result.value();
    ASSERT_EQ(picture.size(), c.expected);
    EXPECT_EQ(picture.format(), QImage::Format_RGBA8888);
    const QColor left = picture.pixelColor(picture.width() / 4, picture.height() / 2);
    const QColor right = picture.pixelColor(picture.width() * 3 / 4, picture.height() / 2);
    EXPECT_GT(left.red(), 230);
    EXPECT_LT(left.blue(), 30);
    EXPECT_LT(right.red(), 30);
    EXPECT_GT(right.blue(), 230);
  }
  const QString broken = MediaFixtures::writeFile("broken.heic", QByteArray(2048, 'x'));
  const auto failed = StillFrame::frame(broken, 0, {});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind, MediaErrorKind::NotMedia);
  EXPECT_TRUE(failed.error().message.contains("broken.heic"));
}

// VP8 and VP9 WebM with alpha (libvpx's alpha_mode 1): the right third is
// transparent, and the rest matches ffmpeg's own libvpx decode.
TEST(StillFrame, WebMWithAlphaKeepsItsTransparency) {
  struct Kind {
    const char* name;
    const char* codec;
  };
  const Kind kinds[] = {{"alpha-vp9.webm", "libvpx-vp9"}, {"alpha-vp8.webm", "libvpx"}};
  const QString dir = MediaFixtures::folder("webm-alpha");
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const QString path = dir + '/' + k.name;
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i",
         "testsrc2=s=96x48:r=25:d=1,format=rgba,"
         "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(gte(X,64),0,255)'",
         "-c:v", k.codec, "-pix_fmt", "yuva420p", "-auto-alt-ref", "0", path}));
    MediaFiles::RawVideo how;
    how.pixelFormat = QStringLiteral("rgba");
    how.seekSeconds = 0.4;
    how.frames = 1;
    const QByteArray theirs = MediaFiles::rawVideo({"-c:v", k.codec, "-i", path}, how);
    ASSERT_EQ(theirs.size(), 96 * 48 * 4);
    const auto ours = StillFrame::frame(path, 0.4, QSize());
    ASSERT_TRUE(ours) << ours.error().message.toStdString();
    const QImage image = ours.value().convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(image.size(), QSize(96, 48));
    double colour = 0, opaque = 0, clear = 0;
    int opaqueCount = 0, clearCount = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 96; ++x) {
        const uchar* p = image.constScanLine(y) + x * 4;
        const uchar* q = reinterpret_cast<const uchar*>(theirs.constData()) + (y * 96 + x) * 4;
        if (x < 60) {
          for (int c = 0; c < 3; ++c) colour += std::abs(int(p[c]) - int(q[c]));
          opaque += p[3];
          ++opaqueCount;
        } else if (x >= 68) {
          clear += p[3];
          ++clearCount;
        }
      }
    // The pattern's sharp 4:2:0 edges are where two scalers differ most.
    EXPECT_LT(colour / (opaqueCount * 3), 8.0);
    EXPECT_GT(opaque / opaqueCount, 250);
    EXPECT_LT(clear / clearCount, 5) << "the transparent third is shown opaque";
  }
}

TEST(StillFrame, FailsCleanly) {
  const QString text = MediaFixtures::writeFile("notes.mp4", "These are my notes, not a movie.\n");
  StillFrame::Options cancelled;
  cancelled.cancel.cancel();
  StillFrame::Options noTime;
  noTime.timeout = std::chrono::milliseconds(0);

  struct Case {
    const char* name;
    QString path;
    StillFrame::Options options;
    MediaErrorKind kind;
  } cases[] = {
      {"sound only", MediaFixtures::path("sine.wav"), {}, MediaErrorKind::NoFrame},
      {"cover art is not a picture track",
       MediaFixtures::path("cover.mp3"),
       {},
       MediaErrorKind::NoFrame},
      {"text renamed .mp4", text, {}, MediaErrorKind::NotMedia},
      {"URL", "http://example.com/a.mp4", {}, MediaErrorKind::NotLocalFile},
      {"folder", MediaFixtures::folder("frames"), {}, MediaErrorKind::NotRegularFile},
      {"missing", MediaFixtures::folder("frames") + "/gone.mov", {}, MediaErrorKind::MissingFile},
      {"cancelled", MediaFixtures::path("h264_aac.mp4"), cancelled, MediaErrorKind::Cancelled},
      {"out of time", MediaFixtures::path("h264_aac.mp4"), noTime, MediaErrorKind::TimedOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = StillFrame::frame(c.path, 0.5, QSize(80, 80), c.options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind) << result.error().message.toStdString();
  }
}

QCoro::Task<std::pair<MediaResult<QImage>, QThread*>> grabAndNoteThread(QString path) {
  auto result = co_await StillFrame::frameAsync(path, 1.0, QSize(80, 80));
  co_return std::pair{std::move(result), QThread::currentThread()};
}

TEST(StillFrame, AsyncFormMatchesTheBlockingOne) {
  const QString file = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(file.isEmpty());
  const auto [result, thread] = QCoro::waitFor(grabAndNoteThread(file));
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  EXPECT_EQ(thread, QThread::currentThread());
  EXPECT_EQ(result.value().size(), QSize(80, 45));
  EXPECT_EQ(frameIndex(result.value()), 25);
}

}  // namespace
