// Composed 1080p frames per second: two video layers, a dissolve between
// them over the whole run and a text layer, decoding included, through the
// compositor and the renderer that export uses; and the same work done by
// the ffmpeg command's own filtergraph (xfade + drawtext) on the same
// sources, run in the same process. Each is measured on 2 cores and on all
// cores (the process and the ffmpeg child bound with sched_setaffinity).
// The counters "fps" of a pair give the ratio ours / ffmpeg.
//
// The sources (3 s at 30 fps, H.264) are made with the ffmpeg command on
// the first run and kept in the temporary folder.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Media/AssetCache.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>
#include <sched.h>

namespace {

constexpr int kFrames = 90;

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

// Binds this process (and children started afterwards) to `cores` cores;
// 0 means all of them. Returns the previous set.
cpu_set_t bindCores(int cores) {
  cpu_set_t before;
  sched_getaffinity(0, sizeof before, &before);
  cpu_set_t all;
  CPU_ZERO(&all);
  const int n = int(sysconf(_SC_NPROCESSORS_ONLN));
  for (int i = 0; i < (cores > 0 ? std::min(cores, n) : n); ++i) CPU_SET(i, &all);
  sched_setaffinity(0, sizeof all, &all);
  return before;
}

void ours(benchmark::State& state) {
  const QString a = first();
  const QString b = second();
  if (a.isEmpty() || b.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  auto composition = std::make_shared<Composition>();
  auto lay = [&](const QString& path) {
    auto asset = AssetCache::asset(QUrl::fromLocalFile(path));
    auto track = composition->addTrack(MediaType::video);
    track->insertTimeRange({MediaTime::make(0, 600), MediaTime::fromSeconds(3)}, asset,
                           asset->tracks(MediaType::video).value().front(),
                           MediaTime::make(0, 600));
    return track->trackID();
  };
  const int32_t ta = lay(a);
  const int32_t tb = lay(b);
  ProjectState project;
  VideoClip ca, cb;
  ca.sourceDuration = cb.sourceDuration = 3;
  project.clips = {ca, cb};
  TextOverlay title;
  title.content = QStringLiteral("Composed title");
  title.fontSize = 64;
  title.colorHex = QStringLiteral("#FFFFFF");
  title.x = 0.5;
  title.y = 0.5;
  title.duration = 3;
  project.texts = {title};
  using CompositionBuilder::PlacedLayer;
  const PlacedLayer la{ca.id, ta, {}, 0, 0, 3, {}, QSizeF(1920, 1080), {}};
  const PlacedLayer lb{cb.id, tb, {}, 0.25, 0, 3, CompositionBuilder::OpacityRamp{0, 1}, {}, {}};
  const auto vc =
      CompositionBuilder::makeVideoComposition({la, lb}, project, QSize(1920, 1080), true);

  int64_t frames = 0;
  for (auto _ : state) {
    VideoCompositionRenderer renderer(*vc, makeCompositionFrameSource(composition));
    renderer.render(kFrames, [&](const RenderedFrame& f) {
      benchmark::DoNotOptimize(f.frame.image.constBits());
      ++frames;
      return true;
    });
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  sched_setaffinity(0, sizeof before, &before);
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
  const QStringList args{"-hide_banner",
                         "-loglevel",
                         "error",
                         "-threads",
                         cores ? QString::number(cores) : "0",
                         "-i",
                         a,
                         "-i",
                         b,
                         "-filter_complex",
                         "[0:v][1:v]xfade=transition=fade:duration=3:offset=0,format=bgra,"
                         "drawtext=text='Composed title':fontsize=64:fontcolor=white:"
                         "x=(w-tw)/2:y=(h-th)/2:shadowcolor=black@0.45:shadowy=2",
                         "-frames:v",
                         QString::number(kFrames),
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
    frames += kFrames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  sched_setaffinity(0, sizeof before, &before);
}

// Argument: cores (0 = all).
BENCHMARK(ours)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(ffmpegGraph)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

// Text overlays need fonts, which need a GUI application (offscreen here).
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
