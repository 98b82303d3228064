#include "support/ComposeSources.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Export/ExportJob.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/Media/StillFrame.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace ComposeSources {
namespace {

QString source(const QString& name, const QString& filter) {
  const QString file = QDir::tempPath() + QStringLiteral("/qor-bench/") + name;
  if (QFileInfo(file).size() > 0) return file;
  QDir().mkpath(QFileInfo(file).path());
  const QString partial = file + QStringLiteral(".part.mp4");
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", filter, "-c:v",
                "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", partial});
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return QString();
  return QFile::rename(partial, file) ? file : QString();
}

}  // namespace

QString first() {
  static const QString f = source(QStringLiteral("compose-a-1080p.mp4"),
                                  QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=3"));
  return f;
}

QString second() {
  static const QString f =
      source(QStringLiteral("compose-b-1080p.mp4"),
             QStringLiteral("mandelbrot=size=1920x1080:rate=30,trim=duration=3"));
  return f;
}

cpu_set_t bindCores(int cores) {
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  // The first `cores` of the cores this process may use (a taskset run
  // stays on its own cores).
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  int taken = 0;
  for (int i = 0; i < CPU_SETSIZE && (cores <= 0 || taken < cores); ++i)
    if (CPU_ISSET(i, &before)) {
      CPU_SET(i, &chosen);
      ++taken;
    }
  sched_setaffinity(0, sizeof chosen, &chosen);
  return before;
}

void restoreCores(const cpu_set_t& before) { sched_setaffinity(0, sizeof before, &before); }

MotionClip title() {
  TextOverlay t;
  t.content = QStringLiteral("Composed title");
  t.fontSize = 64;
  t.colorHex = QStringLiteral("#FFFFFF");
  t.x = 0.5;
  t.y = 0.5;
  t.duration = 3;
  ProjectState loaded;
  loaded.texts = {t};
  migrateLegacyTexts(loaded);  // what every load makes of it
  return loaded.motions.front();
}

std::optional<GraphRun> parseGraphRun(const QByteArray& log) {
  // The last progress line ("frame=   90 fps=...") and -benchmark's
  // "bench: utime=0.081s stime=0.011s rtime=0.238s".
  static const QRegularExpression frameRe(QStringLiteral("frame=\\s*(\\d+)"));
  static const QRegularExpression benchRe(
      QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
  const QString text = QString::fromUtf8(log);
  GraphRun run;
  bool sawFrames = false;
  for (auto it = frameRe.globalMatch(text); it.hasNext();) {
    run.frames = it.next().captured(1).toInt();
    sawFrames = true;
  }
  const QRegularExpressionMatch bench = benchRe.match(text);
  if (!sawFrames || !bench.hasMatch()) return std::nullopt;
  run.seconds = bench.captured(1).toDouble();
  return run;
}

void ffmpegGraph(benchmark::State& state) {
  const QString a = first();
  const QString b = second();
  if (a.isEmpty() || b.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const int cores = int(state.range(0));
  const cpu_set_t before = bindCores(cores);  // inherited by the child
  // -threads is an option of each input (its decoder) and of the output;
  // the filtergraph has its own.
  const QString threads = cores ? QString::number(cores) : QStringLiteral("0");
  const QStringList args{"-hide_banner",
                         "-nostdin",
                         "-loglevel",
                         "info",
                         "-benchmark",
                         "-threads",
                         threads,
                         "-i",
                         a,
                         "-threads",
                         threads,
                         "-i",
                         b,
                         "-filter_complex_threads",
                         threads,
                         "-filter_complex",
                         "[0:v][1:v]xfade=transition=fade:duration=3:offset=0,format=bgra,"
                         "drawtext=text='Composed title':fontsize=64:fontcolor=white:"
                         "x=(w-tw)/2:y=(h-th)/2:shadowcolor=black@0.45:shadowy=2",
                         "-frames:v",
                         QString::number(kFrames),
                         "-threads",
                         threads,
                         "-f",
                         "null",
                         "-"};
  int64_t frames = 0;
  for (auto _ : state) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) {
      state.SkipWithError(ffmpeg.readAllStandardError().constData());
      break;
    }
    // Timed as ours is: from the first decoder's set-up to the last frame,
    // leaving out the process's start and the opening of the files.
    const std::optional<GraphRun> run = parseGraphRun(ffmpeg.readAllStandardError());
    if (!run || run->frames != kFrames) {
      state.SkipWithError("ffmpeg did not report its frames and time");
      break;
    }
    state.SetIterationTime(run->seconds);
    frames += run->frames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  restoreCores(before);
}

QString outPath(const char* name) {
  QDir().mkpath(QDir::tempPath() + QStringLiteral("/qor-bench"));
  return QDir::tempPath() + QStringLiteral("/qor-bench/") + QLatin1String(name);
}

std::optional<double> exportOnce(const CompositionBuilder::Built& built,
                                 const ProjectState& project, QSize canvas, const QString& path) {
  ExportJobInput input;
  input.path = path;
  input.settings.container = MovieContainer::mp4;
  input.settings.video = MovieVideoSettings{};
  input.settings.video->preset = QStringLiteral("ultrafast");
  input.settings.video->crf = 18;
  input.settings.video->threads = 0;
  input.composition = built.composition;
  input.video = CompositionBuilder::makeVideoComposition(built.layers, project, canvas, true);
  input.start = 0;
  input.end = 3;
  ExportControl control;
  QElapsedTimer timer;
  timer.start();
  const std::optional<QString> failure = ExportJob::run(input, control);
  const double seconds = timer.nsecsElapsed() / 1e9;
  const ExportProbe::Report r = ExportProbe::probeNow(input.path);
  if (failure || !r.decodeOK || r.framesDecoded != kFrames) return std::nullopt;
  return seconds;
}

std::optional<double> psnr(const QImage& a, const QImage& b) {
  if (a.isNull() || b.isNull() || a.size() != b.size()) return std::nullopt;
  const QImage x = a.convertToFormat(QImage::Format_RGBX8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBX8888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 4; ++i) {
      if (i % 4 == 3) continue;
      const double d = double(p[i]) - double(q[i]);
      sum += d * d;
    }
  }
  const double mse = sum / (double(x.width()) * x.height() * 3);
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : std::numeric_limits<double>::infinity();
}

void pairedExport(benchmark::State& state, const ProjectState& project, QSize canvas,
                  const char* name, const std::function<void()>& beforeRun,
                  const QStringList& peerArgs, const char* peerName, double compareAt,
                  double minDb) {
  const cpu_set_t before = bindCores(int(state.range(0)));  // inherited by the peer
  const CompositionBuilder::Built built = CompositionBuilder::buildNow(project, {true, true});
  const QString ours = outPath(name);
  const QString peer = outPath(peerName);
  const auto runOurs = [&]() -> std::optional<double> {
    if (beforeRun) beforeRun();
    return exportOnce(built, project, canvas, ours);
  };
  const auto runPeer = [&]() -> std::optional<double> {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(
        QStringLiteral("ffmpeg"),
        QStringList{"-hide_banner", "-nostdin", "-benchmark", "-y"} + peerArgs + QStringList{peer});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return std::nullopt;
    const std::optional<GraphRun> run = parseGraphRun(ffmpeg.readAll());
    if (!run || run->frames != kFrames) return std::nullopt;
    return run->seconds;
  };
  std::vector<double> ratios;
  double oursSeconds = 0;
  double peerSeconds = 0;
  double lowest = std::numeric_limits<double>::infinity();
  for (auto _ : state) {
    std::optional<double> a;
    std::optional<double> b;
    if (ratios.size() % 2 == 0) {
      a = runOurs();
      b = runPeer();
    } else {
      b = runPeer();
      a = runOurs();
    }
    if (!a || !b) {
      state.SkipWithError(!a ? "the export failed or lacks frames"
                             : "the ffmpeg command failed or lacks frames");
      break;
    }
    const MediaResult<QImage> ourFrame = StillFrame::frame(ours, compareAt, QSize());
    const MediaResult<QImage> peerFrame = StillFrame::frame(peer, compareAt, QSize());
    const std::optional<double> db =
        ourFrame && peerFrame ? psnr(*ourFrame, *peerFrame) : std::nullopt;
    if (!db || *db < minDb) {
      state.SkipWithError(
          QStringLiteral("the frames at %1 s differ from the peer's (%2 dB, at least %3 asked)")
              .arg(compareAt)
              .arg(db.value_or(0), 0, 'f', 1)
              .arg(minDb)
              .toUtf8()
              .constData());
      break;
    }
    lowest = std::min(lowest, *db);
    state.SetIterationTime(*a);
    oursSeconds += *a;
    peerSeconds += *b;
    ratios.push_back(*b / *a);
  }
  if (!ratios.empty()) {
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    state.counters["ratioMin"] = sorted.front();
    state.counters["ratioMedian"] = sorted[sorted.size() / 2];
    state.counters["ratioMax"] = sorted.back();
    state.counters["oursFps"] = kFrames * double(ratios.size()) / oursSeconds;
    state.counters["peerFps"] = kFrames * double(ratios.size()) / peerSeconds;
    state.counters["psnrDb"] = lowest;
  }
  double load[1] = {0};
  state.counters["load1"] = getloadavg(load, 1) == 1 ? load[0] : -1;
  restoreCores(before);
}

}  // namespace ComposeSources
