// "score_fidelity" through the tool dispatch on a timeline as long as
// users' cuts: ten six-second clips of the 60-second 1080p30 colour footage
// (BenchMedia::shotsOf), scored against the footage's own analysis.
//
//   Score/60s   one whole call: the 720p H.264 render on the tool's own
//               exporter, its measurement and the comparison. Before
//               anything is timed, one checked call: the report's "overall"
//               lies in 0…1 and the render, probed while it still exists,
//               is 1280 × 720 H.264 ("avc1") of the timeline's length.
//               Then, in each iteration on the same cores, the call (its
//               render timed inside it) and the ffmpeg command encoding the
//               same footage to 720p libx264 at the exporter's settings
//               (preset medium, crf 16, no sound), both timed as wall time
//               from the call (ffmpeg's process start included).
//
// Counters: call_s, render_s, ffmpeg_s, render_over_ffmpeg and
// call_over_duration (the whole call ÷ the timeline's 60 s; goal ≤ 1.5).
// One iteration. Pin to four cores (taskset -c A,B,C,D; ffmpeg inherits
// them); the label notes the load average.

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/Tools/Reference/ReferenceAnalysisTool.h"
#include "Agent/Executor/Tools/Reference/ReferenceFidelityTools.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/StyleReference/ReferenceAnalysis.h"
#include "Platform/Media/ExportProbe.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kTimelineSeconds = 60;

// The ffmpeg command encoding `file` to 720p as the exporter does; its
// wall time, or −1.
double ffmpegEncode(const QString& file, const QString& out) {
  QElapsedTimer clock;
  clock.start();
  QProcess process;
  process.start(
      QStringLiteral("ffmpeg"),
      {"-hide_banner", "-nostdin", "-loglevel", "error", "-y", "-i", file, "-vf", "scale=1280:720",
       "-c:v", "libx264", "-preset", "medium", "-crf", "16", "-pix_fmt", "yuv420p", "-an", out});
  if (!process.waitForFinished(3600000) || process.exitCode() != 0) return -1;
  return double(clock.nsecsElapsed()) / 1e9;
}

void score(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = BenchMedia::colourFootage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the footage");
  const auto seams = std::make_shared<ReferenceSeams>();
  StyleReference::AnalysisServices& services = seams->analysis;
  services.ranker = StyleReference::FontRanker{};  // the catalogue installs fonts from the network
  services.beatsFolder = BenchMedia::folder() + QStringLiteral("/fidelity-beats");
  QDir().mkpath(services.beatsFolder);
  const StyleReference::Measurements reference =
      QCoro::waitFor(StyleReference::analyze(file, {}, true, services));
  const auto session = std::make_shared<ReferenceSession>();
  session->lastAnalysis = ReferenceTools::LastAnalysis{reference, file};
  ProjectStore store;
  store.load(BenchMedia::shotsOf(file, 10, 4));

  // The checked call: the render probed before the tool removes it.
  std::optional<ExportProbe::Report> probed;
  double renderSeconds = 0;
  seams->render = [&](ProjectState state, QString destination,
                      std::shared_ptr<CancelSignal> cancel) -> QCoro::Task<ExportOutcome> {
    QElapsedTimer clock;
    clock.start();
    ExportOutcome outcome = co_await ReferenceFidelityTools::renderPrivately(
        std::move(state), destination, std::move(cancel));
    renderSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (!probed && outcome.succeeded()) probed = ExportProbe::probeNow(destination);
    co_return outcome;
  };
  auto withSeams = std::make_shared<ToolServices>(*ToolServices::defaults());
  withSeams->referenceTools = seams;
  const std::shared_ptr<const ToolServices> tools = withSeams;
  const auto call = [&] {
    return QCoro::waitFor(ToolDispatch::run(
                              ToolContext{.store = &store, .services = tools, .reference = session},
                              QStringLiteral("score_fidelity"), QJsonObject{}))
        .json.toObject();
  };
  const QJsonObject checked = call();
  const double overall = checked.value(QStringLiteral("overall")).toDouble(-1);
  if (checked.contains(QStringLiteral("error")) || !(overall >= 0 && overall <= 1))
    return bench.SkipWithError("the score has no overall in 0…1");
  if (!probed || probed->width != 1280 || probed->height != 720 ||
      probed->videoCodec != QStringLiteral("avc1") ||
      std::abs(probed->durationSeconds - kTimelineSeconds) > 0.2)
    return bench.SkipWithError("the render is not 60 s of 720p H.264");
  const QString peerOut = QDir::temp().filePath(QStringLiteral("qor-fidelity-bench-peer.mp4"));

  double callSeconds = 0, ffmpegSeconds = 0;
  for (auto _ : bench) {
    QElapsedTimer clock;
    clock.start();
    const QJsonObject out = call();
    callSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (out.value(QStringLiteral("overall")) != checked.value(QStringLiteral("overall")))
      return bench.SkipWithError("a timed call scored otherwise than the checked one");
    ffmpegSeconds = ffmpegEncode(file, peerOut);
    if (ffmpegSeconds < 0) return bench.SkipWithError("ffmpeg failed");
    bench.SetIterationTime(callSeconds);
  }
  QFile::remove(peerOut);
  bench.counters["call_s"] = callSeconds;
  bench.counters["render_s"] = renderSeconds;
  bench.counters["ffmpeg_s"] = ffmpegSeconds;
  bench.counters["render_over_ffmpeg"] = renderSeconds / ffmpegSeconds;
  bench.counters["call_over_duration"] = callSeconds / kTimelineSeconds;
  bench.counters["overall"] = overall;
}

}  // namespace

BENCHMARK(score)->Name("Score/60s")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
