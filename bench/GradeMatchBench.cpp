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
#include "Agent/Executor/ToolServices.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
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
#include <memory>

namespace {

ProjectState shots(const QString& file, int count) {
  ProjectState state = BenchMedia::shotsOf(file, count, 7);
  for (int i = 0; i < count; ++i) {
    GradeSettings g;
    g.exposure = ((i % 5) - 2) * 0.3;
    g.temperature = ((i % 3) - 1) * 20;
    state.clips[i].setPrimaryGrade(g);
  }
  return state;
}

void matchGrade(benchmark::State& bench, int count) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = BenchMedia::colourFootage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  std::atomic<int> renders{0};
  auto tools = std::make_shared<ToolServices>(*ToolServices::defaults());
  tools->colour.renderer = [&renders](const ProjectState& s, double t, double size) {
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
    const ToolResult result = QCoro::waitFor(
        ToolDispatch::run(ToolContext{.store = &store, .playback = &playback, .services = tools},
                          QStringLiteral("match_grade"), QJsonObject{{"targetIRE", 45}}));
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
