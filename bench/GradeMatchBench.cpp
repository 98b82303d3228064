// "match_grade" over 1080p footage, through the tool dispatch.
//
//   MatchGrade/5clips    five six-second clips cut from a 1080p file, each
//   MatchGrade/20clips   given its own exposure and temperature, matched to
//                        given numbers (targetIRE 45) with the default three
//                        passes. Checked for an "ok" result naming every
//                        clip and exactly one undo step added per call;
//                        counters "renders" (frames the reads rendered)
//                        and "undoSteps". Goal: 5 clips < 10 s on 2 cores.
//
// Every benchmark's label carries the load average at its start. The file,
// 60 s of 1080p H.264 at 30 fps, is made with the ffmpeg command on the
// first run and kept in the temporary folder (shared with ColorReadBench).
//
//   taskset -c 4,5 build/release/bench/GradeMatchBench

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

QString loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("load ?");
  return QStringLiteral("load ") + QString::fromLatin1(f.readAll()).section(' ', 0, 2);
}

QString footage() {
  static const QString file = [] {
    const QString path = QDir::tempPath() + QStringLiteral("/qor-bench/colour-60s-1080p.mp4");
    if (QFileInfo(path).size() > 0) return path;
    QDir().mkpath(QFileInfo(path).path());
    const QString partial = path + QStringLiteral(".part.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=30:duration=60", "-c:v", "libx264", "-preset",
                  "ultrafast", "-g", "60", "-pix_fmt", "yuv420p", partial});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return QString();
    return QFile::rename(partial, path) ? path : QString();
  }();
  return file;
}

ProjectState shots(const QString& file, int count) {
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(file);
  asset.name = QStringLiteral("bars");
  asset.duration = 60;
  state.library.append(asset);
  for (int i = 0; i < count; ++i) {
    VideoClip c;
    c.name = QStringLiteral("shot %1").arg(i + 1);
    c.sourceURL = asset.url;
    c.sourceStart = double((i * 7) % 9) * 6.0;
    c.sourceDuration = 6;
    c.timelineStart = i * 6.0;
    GradeSettings g;
    g.exposure = ((i % 5) - 2) * 0.3;
    g.temperature = ((i % 3) - 1) * 20;
    c.setPrimaryGrade(g);
    state.clips.append(c);
  }
  return state;
}

void matchGrade(benchmark::State& bench, int count) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = footage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  std::atomic<int> renders{0};
  ClipColour::renderer() = [&renders](const ProjectState& s, double t, double size) {
    ++renders;
    return FrameCapture::renderedFrameNow(s, t, size);
  };
  ProjectStore store;
  PlaybackController playback;
  playback.attach(store);
  qsizetype steps = 0;
  int rendered = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    store.load(shots(file, count));
    renders = 0;
    bench.ResumeTiming();
    const ToolResult result = QCoro::waitFor(ToolDispatch::run(ToolContext{&store, &playback},
                                                               QStringLiteral("match_grade"),
                                                               QJsonObject{{"targetIRE", 45}}));
    const QJsonObject json = result.json.toObject();
    if (!json.value(QStringLiteral("ok")).toBool() ||
        json.value(QStringLiteral("clipsMatched")).toInt() != count)
      return bench.SkipWithError("match_grade did not match every clip");
    steps = store.undoStack().size();
    rendered = renders;
    if (steps != 1) return bench.SkipWithError("the match was not one undo step");
  }
  bench.counters["renders"] = rendered;
  bench.counters["undoSteps"] = double(steps);
  ClipColour::renderer() = &FrameCapture::renderedFrameNow;
}

}  // namespace

BENCHMARK_CAPTURE(matchGrade, five, 5)
    ->Name("MatchGrade/5clips")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(matchGrade, twenty, 20)
    ->Name("MatchGrade/20clips")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
