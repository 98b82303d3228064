// Frame capture and the colour, texture and camera reads.
//
//   Capture/timeline   FrameCapture::captureNow on a 10-minute timeline of
//                      100 six-second clips cut from a 1080p H.264 file, at
//                      a different time each pass (the composition is built
//                      each time, as a capture does); checked for a 768×432
//                      frame at the asked time with a picture in it.
//                      Goal: < 500 ms on 2 cores.
//   Sheet/ours         FrameCapture::fileContactSheetNow: 35 tiles over the
//                      whole 10-minute file; checked for 35 tiles and a
//                      1400×1218 sheet.
//   Sheet/ffmpeg       the ffmpeg command making the same sheet in one pass
//                      (select every 514th frame, scale=280:-2, tile=5x7),
//                      timed by its own "rtime"; checked for a 1400-wide
//                      JPEG. Compare the two real times: goal ours ≤ ffmpeg.
//   Read/colour        ColorRead::measure of a 1920×1080 frame.
//   Read/texture       TextureRead::measure of the same frame.
//   Read/camera        CameraDetector::detect of the 10-minute file (tags
//                      and three small frames, no cache).
//
// Every benchmark's label carries the load average at its start. Both sides
// run on the cores the process is given (taskset, inherited by ffmpeg).
// The file is made with the ffmpeg command on the first run and kept in the
// temporary folder.
//
//   taskset -c 4,5 build/release/bench/FrameCaptureBench

#include "Engine/Color/CameraDetect.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/TextureRead.h"
#include "Platform/Media/StillFrame.h"
#include "support/OffscreenMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("load ?");
  return QStringLiteral("load ") + QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

// 10 minutes of 1080p at 30 fps, H.264 with a keyframe every 2 s.
QString longFile() {
  static const QString file = [] {
    const QString path = QDir::tempPath() + QStringLiteral("/qor-bench/capture-10min-1080p.mp4");
    if (QFileInfo(path).size() > 0) return path;
    QDir().mkpath(QFileInfo(path).path());
    const QString partial = path + QStringLiteral(".part.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=30:duration=600", "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", "60", "-pix_fmt", "yuv420p", partial});
    if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0) return QString();
    return QFile::rename(partial, path) ? path : QString();
  }();
  return file;
}

ProjectState timeline(const QString& file) {
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(file);
  asset.name = QStringLiteral("long");
  asset.duration = 600;
  state.library.append(asset);
  for (int i = 0; i < 100; ++i) {
    VideoClip c;
    c.sourceURL = asset.url;
    // Cut out of order, so that neighbouring clips come from far apart.
    c.sourceStart = double((i * 37) % 100) * 5.9;
    c.sourceDuration = 6;
    c.timelineStart = i * 6.0;
    state.clips.append(c);
  }
  return state;
}

void captureTimeline(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  const ProjectState state = timeline(file);
  int pass = 0;
  for (auto _ : bench) {
    const double at = std::fmod(13.7 + 61.3 * pass++, 599.0);
    const FrameCapture::Capture c = FrameCapture::captureNow(state, at);
    if (c.width != 768 || c.height != 432 || std::fabs(c.timeSeconds - at) > 0.002 ||
        c.stats.luma.mean < 5 || c.jpegBase64.size() < 1000)
      return bench.SkipWithError("the capture is not a 768×432 picture at the time asked");
  }
}

void sheetOurs(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  const ProjectState state = timeline(file);
  for (auto _ : bench) {
    const FrameCapture::Sheet sheet = FrameCapture::fileContactSheetNow(
        file, FrameCapture::belongsToProject(state), std::nullopt, std::nullopt, 35);
    const QImage image =
        QImage::fromData(QByteArray::fromBase64(sheet.jpegBase64.toLatin1()), "JPG");
    if (sheet.times.size() != 35 || image.size() != QSize(1400, 7 * (158 + 16)))
      return bench.SkipWithError("the sheet does not hold 35 tiles");
  }
}

void sheetFfmpeg(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  const QString out = QDir::tempPath() + QStringLiteral("/qor-bench/sheet-ffmpeg.jpg");
  for (auto _ : bench) {
    QFile::remove(out);
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {"-hide_banner", "-nostdin", "-y", "-loglevel", "info", "-benchmark", "-i", file,
                   "-vf", "select='not(mod(n+257\\,514))',scale=280:-2,tile=5x7", "-frames:v", "1",
                   "-q:v", "4", out});
    if (!process.waitForFinished(3600000) || process.exitCode() != 0)
      return bench.SkipWithError("ffmpeg failed");
    static const QRegularExpression rtime(
        QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
    const auto m = rtime.match(QString::fromUtf8(process.readAllStandardError()));
    if (!m.hasMatch() || QImage(out).width() != 1400)
      return bench.SkipWithError("ffmpeg made no 1400-wide sheet");
    bench.SetIterationTime(m.captured(1).toDouble());
  }
}

QImage frame1080() {
  static const QImage image = [] {
    const auto f = StillFrame::frame(longFile(), 42, QSize());
    return f ? f.value() : QImage();
  }();
  return image;
}

void readColour(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QImage image = frame1080();
  if (image.size() != QSize(1920, 1080)) return bench.SkipWithError("no 1080p frame");
  for (auto _ : bench) {
    const ColorRead r = ColorRead::measure(image);
    if (r.percentiles.size() != 7 || r.hues.isEmpty())
      return bench.SkipWithError("the read measured nothing");
  }
}

void readTexture(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QImage image = frame1080();
  if (image.size() != QSize(1920, 1080)) return bench.SkipWithError("no 1080p frame");
  for (auto _ : bench) {
    const auto t = TextureRead::measure(image);
    if (!t || t->pictureAspect < 1.7) return bench.SkipWithError("the read measured nothing");
  }
}

void readCamera(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  for (auto _ : bench) {
    const CameraInfo info = CameraDetector::detect(file);
    if (info.key.isEmpty() || info.suggestedLog)
      return bench.SkipWithError("colour bars read as log");
  }
}

}  // namespace

BENCHMARK(captureTimeline)->Name("Capture/timeline")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(sheetOurs)->Name("Sheet/ours")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(sheetFfmpeg)
    ->Name("Sheet/ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(readColour)->Name("Read/colour")->Unit(benchmark::kMillisecond);
BENCHMARK(readTexture)->Name("Read/texture")->Unit(benchmark::kMillisecond);
BENCHMARK(readCamera)->Name("Read/camera")->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
