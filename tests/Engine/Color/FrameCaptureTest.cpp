// Frame capture of generated timelines and files: times, sizes, statistics,
// sheet layout, orientation, failures and the project-file check.

#include "Engine/Color/FrameCapture.h"
#include "Platform/Json.h"
#include "support/MediaFiles.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

QString media(const QString& name, const QStringList& input, double seconds) {
  const QString dir = TestSupport::sandboxRoot() + "/capture-media";
  QDir().mkpath(dir);
  const QString path = dir + '/' + name;
  if (QFile::exists(path)) return path;
  QStringList args{"-f", "lavfi", "-i"};
  args << input.join(',') << "-t" << QString::number(seconds) << "-pix_fmt"
       << "yuv420p"
       << "-c:v"
       << "libx264"
       << "-preset"
       << "ultrafast"
       << "-g"
       << "10" << path;
  return TestSupport::runFfmpeg(args) ? path : QString();
}

QString bars() { return media("bars.mp4", {"testsrc2=s=320x180:r=10"}, 10); }
QString black() { return media("black.mp4", {"color=c=black:s=320x180:r=10"}, 4); }
QString tall() { return media("tall.mp4", {"testsrc2=s=180x320:r=10"}, 4); }

VideoClip clip(const QString& path, double start, double duration) {
  return RecordBuilders::videoClip(start, duration, 0, QUrl::fromLocalFile(path), {});
}

MediaAsset asset(const QString& path) {
  MediaAsset a;
  a.url = QUrl::fromLocalFile(path);
  a.name = QStringLiteral("clip");
  return a;
}

QString failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QorError& e) {
    return e.errorDescription();
  }
  return QStringLiteral("(no failure)");
}

QImage decoded(const QString& base64) {
  return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()), "JPG");
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bars().isEmpty() || black().isEmpty() || tall().isEmpty())
      GTEST_SKIP() << "ffmpeg could not make the fixtures";
    state.clips.append(clip(bars(), 0, 10));
  }
  ProjectState state;
};

TEST_F(Capture, EmptyTimelinesAreRefused) {
  ProjectState audioOnly;
  AudioClip sound;
  sound.sourceURL = QUrl::fromLocalFile(bars());
  sound.sourceDuration = 2;
  audioOnly.audio.append(sound);
  ProjectState textOnly;
  textOnly.texts.append(TextOverlay{});
  for (const ProjectState* s : {&audioOnly, &textOnly}) {
    const std::function<void()> calls[] = {
        [&] { FrameCapture::captureNow(*s, 0); },
        [&] { FrameCapture::renderedFrameNow(*s, 0, 320); },
        [&] { FrameCapture::contactSheetNow(*s, QList<double>{1}); },
        [&] { FrameCapture::contactSheetNow(*s, std::nullopt, std::nullopt, 4); }};
    for (const auto& call : calls)
      EXPECT_EQ(failureOf(call).toStdString(), "Capture failed: Timeline is empty");
  }
}

TEST_F(Capture, TasksResumeWithTheResultOrTheFailure) {
  const FrameCapture::Capture c = QCoro::waitFor(FrameCapture::capture(state, 1));
  EXPECT_EQ(c.timeSeconds, 1);
  // The failure reaches the awaiting coroutine as the error.
  const auto attempt = [](ProjectState s) -> QCoro::Task<QString> {
    try {
      co_await FrameCapture::capture(s, 1);
    } catch (const QorError& e) {
      co_return e.errorDescription();
    }
    co_return QString();
  };
  EXPECT_EQ(QCoro::waitFor(attempt(ProjectState{})).toStdString(),
            "Capture failed: Timeline is empty");
}

TEST_F(Capture, TimesAreClampedIntoTheTimeline) {
  struct Case {
    double at;
    double delivered;
  };
  const Case cases[] = {{-3, 0}, {2.5, 2.5}, {10, 9.95}, {500, 9.95}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    const FrameCapture::Capture capture = FrameCapture::captureNow(state, c.at);
    EXPECT_EQ(capture.timeSeconds, c.delivered);
    EXPECT_EQ(capture.width, 768);
    EXPECT_EQ(capture.height, 432);
    const QImage jpeg = decoded(capture.jpegBase64);
    EXPECT_EQ(jpeg.size(), QSize(768, 432));
  }
  const FrameCapture::Rendered small = FrameCapture::renderedFrameNow(state, 1, 320);
  EXPECT_EQ(small.image.size(), QSize(320, 180));
}

TEST_F(Capture, ScopeStatistics) {
  ProjectState dark;
  dark.clips.append(clip(black(), 0, 4));
  const FrameCapture::ScopeStats black = FrameCapture::captureNow(dark, 1).stats;
  for (const auto* c : {&black.red, &black.green, &black.blue, &black.luma}) {
    EXPECT_EQ(c->clippedLowPct, 100);
    EXPECT_EQ(c->mean, 0);
  }
  const FrameCapture::ScopeStats s = FrameCapture::captureNow(state, 3).stats;
  for (const auto* c : {&s.red, &s.green, &s.blue, &s.luma}) {
    const double sum =
        c->shadowsPct + c->midsPct + c->highlightsPct + c->clippedLowPct + c->clippedHighPct;
    EXPECT_NEAR(sum, 100, 0.3);
    EXPECT_GT(c->mean, 10);
  }
  EXPECT_EQ(FrameCapture::ScopeStats::fromJson(JsonReader(s.toJson())), s);

  // Transparent reads as black.
  QImage clear(8, 8, QImage::Format_RGBA8888);
  clear.fill(Qt::transparent);
  EXPECT_EQ(FrameCapture::computeStats(clear).luma.clippedLowPct, 100);
}

TEST_F(Capture, TimelineSheets) {
  struct Case {
    int count;
    int tiles;
  };
  for (const Case& c : {Case{1, 4}, Case{0, 4}, Case{-3, 4}, Case{7, 7}, Case{100, 35}}) {
    SCOPED_TRACE(c.count);
    const FrameCapture::Sheet sheet =
        FrameCapture::contactSheetNow(state, std::nullopt, std::nullopt, c.count);
    EXPECT_EQ(sheet.times.size(), c.tiles);
    const int rows = (c.tiles + 4) / 5;
    EXPECT_EQ(decoded(sheet.jpegBase64).size(), QSize(1400, rows * (158 + 16)));
  }
  const FrameCapture::Sheet range = FrameCapture::contactSheetNow(state, 2.0, 6.0, 4);
  EXPECT_EQ(range.times, (QList<double>{2.5, 3.5, 4.5, 5.5}));

  for (auto [from, to] : {std::pair{5.0, 5.0}, {6.0, 2.0}, {0.0, 0.0}})
    EXPECT_EQ(failureOf([&] { FrameCapture::contactSheetNow(state, from, to, 4); }).toStdString(),
              "Capture failed: Empty time range");
  EXPECT_EQ(failureOf([&] { FrameCapture::contactSheetNow(state, QList<double>{}); }).toStdString(),
            "Capture failed: Empty time range");
  // Explicit lists are cut at 35 and kept in their order.
  QList<double> many;
  for (int i = 0; i < 40; ++i) many.append(9 - i * 0.2);
  EXPECT_EQ(FrameCapture::contactSheetNow(state, many).times.size(), 35);
}

TEST_F(Capture, FileSheets) {
  state.library = {asset(bars()), asset(tall())};
  // A tall first frame makes every tile 280 × 498.
  const FrameCapture::Sheet tallSheet = FrameCapture::fileContactSheetNow(
      tall(), FrameCapture::belongsToProject(state), QList<double>{0.5, 1.5, 2.5});
  EXPECT_EQ(decoded(tallSheet.jpegBase64).size(), QSize(1400, 498 + 16));
  ASSERT_EQ(tallSheet.times.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(tallSheet.times[i], 0.5 + i, 0.75 + 0.05);

  // Requests landing on one frame give one tile.
  const FrameCapture::Sheet same = FrameCapture::fileContactSheetNow(
      bars(), FrameCapture::belongsToProject(state), QList<double>{1.0, 1.001, 1.002});
  EXPECT_EQ(same.times.size(), 1);

  const FrameCapture::Sheet range = FrameCapture::fileContactSheetNow(
      bars(), FrameCapture::belongsToProject(state), std::nullopt, std::nullopt, 10);
  EXPECT_EQ(range.times.size(), 10);

  // A library file that is not media decodes nothing.
  const QString text = TestSupport::sandboxRoot() + "/capture-media/notes.mp4";
  QFile f(text);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a movie");
  f.close();
  state.library.append(asset(text));
  EXPECT_EQ(failureOf([&] {
              FrameCapture::fileContactSheetNow(text, FrameCapture::belongsToProject(state),
                                                QList<double>{1, 2});
            }).toStdString(),
            "Capture failed: No frames could be decoded");
}

TEST_F(Capture, FilesOutsideTheProjectAreRefused) {
  const std::string refused =
      "Capture failed: The file is outside the places this capture may read";
  EXPECT_EQ(failureOf([&] {
              FrameCapture::fileContactSheetNow(bars(), FrameCapture::belongsToProject(state),
                                                QList<double>{1});
            }).toStdString(),
            refused);
  EXPECT_EQ(failureOf([&] {
              FrameCapture::sourceFrameNow(bars(), FrameCapture::belongsToProject(state), 1,
                                           std::nullopt);
            }).toStdString(),
            refused);
  // Under an attached source folder: accepted; a way out of it with "..": not.
  MediaSource source;
  source.path = TestSupport::sandboxRoot() + "/capture-media";
  state.sources.append(source);
  EXPECT_FALSE(
      FrameCapture::sourceFrameNow(bars(), FrameCapture::belongsToProject(state), 1, std::nullopt)
          .isEmpty());
  const QString escape = source.path + "/../capture-media-other/x.mp4";
  EXPECT_FALSE(FrameCapture::belongsToProject(state, escape));
  EXPECT_TRUE(FrameCapture::belongsToProject(state, source.path + "/sub/../bars.mp4"));
  EXPECT_FALSE(FrameCapture::belongsToProject(state, source.path));
}

// The caller's allowance judges the path resolved, and that is the file
// read: a link inside an admitted folder to a file outside it is refused,
// and ".." segments reach the predicate resolved.
TEST_F(Capture, TheAllowanceJudgesTheResolvedPath) {
  const QString admittedDir = TestSupport::sandboxRoot() + "/capture-admitted";
  QDir().mkpath(admittedDir + "/sub");
  QStringList asked;
  const FrameCapture::Allowance inside = [&](const QString& resolved) {
    asked.append(resolved);
    return resolved.startsWith(admittedDir + '/');
  };
  const QString link = admittedDir + "/link.mp4";
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(bars(), link));
  EXPECT_EQ(failureOf([&] {
              FrameCapture::fileContactSheetNow(link, inside, QList<double>{1});
            }).toStdString(),
            "Capture failed: The file is outside the places this capture may read");
  EXPECT_EQ(asked, QStringList{QFileInfo(bars()).canonicalFilePath()});

  const QString copy = admittedDir + "/bars.mp4";
  QFile::remove(copy);
  ASSERT_TRUE(QFile::copy(bars(), copy));
  asked.clear();
  const FrameCapture::Sheet sheet = FrameCapture::fileContactSheetNow(
      admittedDir + "/sub/../bars.mp4", inside, std::nullopt, std::nullopt, 4);
  EXPECT_EQ(sheet.times.size(), 4);
  EXPECT_EQ(asked, QStringList{QFileInfo(copy).canonicalFilePath()});
  EXPECT_FALSE(FrameCapture::sourceFrameNow(copy, inside, 1, std::nullopt).isEmpty());
  EXPECT_EQ(
      failureOf([&] { FrameCapture::sourceFrameNow(copy, {}, 1, std::nullopt); }).toStdString(),
      "Capture failed: The file is outside the places this capture may read")
      << "no allowance admits nothing";
}

TEST_F(Capture, SourceFramesTurnAndMirror) {
  state.library = {asset(bars())};
  const auto size = [&](std::optional<ClipTransform> t) {
    return QImage::fromData(
               FrameCapture::sourceFrameNow(bars(), FrameCapture::belongsToProject(state), 1, t),
               "JPG")
        .size();
  };
  ClipTransform quarter;
  quarter.rotateDeg = 90;
  ClipTransform almost;
  almost.rotateDeg = 44;
  almost.flipH = true;
  EXPECT_EQ(size(std::nullopt), QSize(320, 180));
  EXPECT_EQ(size(quarter), QSize(180, 320));
  EXPECT_EQ(size(almost), QSize(320, 180));

  // Corners of a small picture: red top-left, green top-right.
  QImage p(4, 2, QImage::Format_RGBA8888);
  p.fill(Qt::blue);
  p.setPixelColor(0, 0, Qt::red);
  p.setPixelColor(3, 0, Qt::green);
  const auto turned = [&](double deg, bool h, bool v) {
    ClipTransform t;
    t.rotateDeg = deg;
    t.flipH = h;
    t.flipV = v;
    return FrameCapture::applyOrientation(t, p);
  };
  QImage cw = turned(90, false, false);
  EXPECT_EQ(cw.size(), QSize(2, 4));
  EXPECT_EQ(cw.pixelColor(1, 0), QColor(Qt::red));  // top-left goes to top-right
  EXPECT_EQ(cw.pixelColor(1, 3), QColor(Qt::green));
  QImage ccw = turned(-90, false, false);
  EXPECT_EQ(ccw.pixelColor(0, 3), QColor(Qt::red));
  QImage mirrored = turned(44, true, false);
  EXPECT_EQ(mirrored.size(), QSize(4, 2));
  EXPECT_EQ(mirrored.pixelColor(3, 0), QColor(Qt::red));
  EXPECT_EQ(turned(0, false, false), p);
}

// Three seconds at 25 fps, every picture a keyframe of flat grey one step
// lighter than the one before, in the kinds of intra-only footage cameras
// and edit suites hand over.
QString intraOnly(const QString& name, const QString& codecArgs, const QString& size) {
  const QString dir = TestSupport::sandboxRoot() + "/capture-media";
  QDir().mkpath(dir);
  const QString path = dir + '/' + name;
  if (QFile::exists(path)) return path;
  QStringList args{
      "-f", "lavfi", "-i",
      QStringLiteral("color=gray:s=%1:r=25:d=3,geq=lum='30+2.5*N':cb=128:cr=128").arg(size)};
  args << codecArgs.split(' ') << path;
  return TestSupport::runFfmpeg(args) ? path : QString();
}

// The mean red of the middle quarter of an RGBA picture or of an RGB24 frame.
double middleRed(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  double sum = 0;
  int n = 0;
  for (int y = rgba.height() / 4; y < rgba.height() * 3 / 4; ++y)
    for (int x = rgba.width() / 4; x < rgba.width() * 3 / 4; ++x, ++n)
      sum += rgba.constScanLine(y)[x * 4];
  return n ? sum / n : -1;
}

TEST(CaptureIntraOnly, AnInstantShowsThePictureThatStartedAtOrBeforeIt) {
  struct Kind {
    const char* name;
    const char* codec;
    const char* size;
  };
  const Kind kinds[] = {
      {"intra.avi", "-c:v mjpeg -q:v 2 -pix_fmt yuvj420p", "256x144"},
      {"intra.mxf", "-c:v dnxhd -profile:v dnxhr_lb -pix_fmt yuv422p", "256x144"},
      {"intra.dv", "-c:v dvvideo -pix_fmt yuv420p", "720x576"},
  };
  // Frame starts, a tick after them, and instants late in a frame (where
  // rounding to the nearest tick named the next picture).
  const double instants[] = {0.0, 0.03, 0.5, 0.99, 1.0, 1.49, 1.99, 2.47};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const QString path = intraOnly(kind.name, kind.codec, kind.size);
    ASSERT_FALSE(path.isEmpty()) << "ffmpeg could not make the file";
    const QSize size = QSize(QString(kind.size).section('x', 0, 0).toInt(),
                             QString(kind.size).section('x', 1, 1).toInt());
    // ffmpeg's own decode of every picture, as RGB.
    const QByteArray all = MediaFiles::decode(path);
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    ASSERT_EQ(all.size(), 75 * frameBytes);
    const auto ffmpegRed = [&](int n) {
      const QImage rgb(reinterpret_cast<const uchar*>(all.constData()) + n * frameBytes,
                       size.width(), size.height(), size.width() * 3, QImage::Format_RGB888);
      return middleRed(rgb);
    };
    ProjectState state;
    state.clips.append(clip(path, 0, 3));
    for (double at : instants) {
      SCOPED_TRACE(at);
      const int shown = int(std::floor(at * 25 + 1e-9));
      const FrameCapture::Rendered r = FrameCapture::renderedFrameNow(state, at, 256);
      ASSERT_FALSE(r.image.isNull());
      const double red = middleRed(r.image);
      EXPECT_NEAR(red, ffmpegRed(shown), 1.2)
          << "next picture " << ffmpegRed(std::min(74, shown + 1)) << ", previous "
          << ffmpegRed(std::max(0, shown - 1));
    }
  }
}

// A VP9 WebM with alpha alone on V1: its transparent right third shows the
// black under it, the rest is ffmpeg's own libvpx decode.
TEST(CaptureAlpha, AVp9WebMsTransparentThirdIsBlack) {
  const QString path =
      intraOnly("alpha.webm", "-c:v libvpx-vp9 -pix_fmt yuva420p -auto-alt-ref 0", "128x72");
  ASSERT_FALSE(path.isEmpty());
  // The file's right third transparent; made from the grey ramp above.
  const QString cut = TestSupport::sandboxRoot() + "/capture-media/alpha-third.webm";
  if (!QFile::exists(cut))
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-c:v", "libvpx-vp9", "-i", path, "-vf",
         "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(gte(X,85),0,255)'", "-c:v",
         "libvpx-vp9", "-pix_fmt", "yuva420p", "-auto-alt-ref", "0", cut}));
  MediaFiles::RawVideo how;
  how.pixelFormat = QStringLiteral("rgb24");
  how.filter = QStringLiteral("select=eq(n\\,25)");
  how.frames = 1;
  const QByteArray theirs = MediaFiles::rawVideo({"-c:v", "libvpx-vp9", "-i", cut}, how);
  ASSERT_EQ(theirs.size(), 128 * 72 * 3);
  ProjectState state;
  state.clips.append(clip(cut, 0, 3));
  const FrameCapture::Rendered r = FrameCapture::renderedFrameNow(state, 1.0, 128);
  const QImage image = r.image.convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(image.size(), QSize(128, 72));
  double left = 0, right = 0;
  int leftCount = 0, rightCount = 0;
  for (int y = 8; y < 64; ++y)
    for (int x = 0; x < 128; ++x) {
      const uchar* p = image.constScanLine(y) + x * 4;
      if (x < 80) {
        left += std::abs(int(p[0]) - int(uchar(theirs[(y * 128 + x) * 3])));
        ++leftCount;
      } else if (x >= 92) {
        right += p[0] + p[1] + p[2];
        rightCount += 3;
      }
    }
  EXPECT_LT(left / leftCount, 3.0);
  EXPECT_LT(right / rightCount, 3.0) << "the hidden colour shows through";
}

TEST(CapturePictures, LabelsAndSideBySide) {
  EXPECT_EQ(FrameCapture::timeLabel(5.26).toStdString(), "0:05.3");
  EXPECT_EQ(FrameCapture::timeLabel(3725).toStdString(), "62:05.0");
  EXPECT_EQ(FrameCapture::timeLabel(75.3).toStdString(), "1:15.3");

  QImage left(160, 90, QImage::Format_RGBA8888);
  left.fill(Qt::white);
  QImage right(100, 200, QImage::Format_RGBA8888);
  right.fill(Qt::white);
  const auto joined = FrameCapture::sideBySide(left, right);
  ASSERT_TRUE(joined);
  const QImage image = decoded(*joined);
  ASSERT_EQ(image.size(), QSize(711 + 4 + 200, 400));
  const QColor gap = image.pixelColor(713, 200);
  EXPECT_NEAR(gap.red(), 26, 4);
  EXPECT_NEAR(image.pixelColor(300, 200).red(), 255, 4);
  EXPECT_FALSE(FrameCapture::sideBySide(QImage(), right));

  // A sheet of 7 frames: two rows, the last three cells black.
  QList<std::pair<double, QImage>> frames;
  for (int i = 0; i < 7; ++i) frames.append({i * 1.0, left});
  const QImage sheet = decoded(FrameCapture::drawSheet(frames).jpegBase64);
  EXPECT_EQ(sheet.size(), QSize(1400, 2 * (158 + 16)));
  EXPECT_LT(sheet.pixelColor(1300, 200).red(), 10);
  EXPECT_GT(sheet.pixelColor(100, 50).red(), 240);
}

}  // namespace
