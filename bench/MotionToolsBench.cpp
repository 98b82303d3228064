// The agent's motion tools on users' sizes.
//
//   Inspect/12, Inspect/20  "inspect_motion" through the tool dispatch on a
//                    1080p project: a lower third (from the template) over
//                    ten seconds of 1080p30 H.264 footage, rendered by the
//                    motion renderer as the application wires it; checked
//                    for an image result whose caption lists that many
//                    tiles and carries the meter. Goal: 12 tiles under 1 s
//                    on 2 cores.
//   RepeatCreate/web "create_motion_clip" with a document holding one web
//                    layer, after a first call baked it; checked for the
//                    framing note and for no bake during the timed calls
//                    (the "didBake" notice is counted). Each call is undone
//                    outside the timing, so every call sees the same
//                    document. Goal: no bake, under 50 ms.
//
// Every benchmark's label carries the load average at its start. The
// footage is made on the first run and kept in the temporary folder.
//
//   taskset -c 0,1 build/release/bench/MotionToolsBench

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Composition/FrameComposer.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

// Ten seconds of 1080p at 30 fps, H.264 with a keyframe every second.
QString footage() {
  static const QString file = BenchMedia::madeOnce(
      QStringLiteral("motion-under-10s-1080p.mp4"),
      {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v", "libx264",
       "-preset", "ultrafast", "-g", "30", "-pix_fmt", "yuv420p"});
  return file;
}

QJsonObject run(ProjectStore& store, PlaybackController& playback, const QString& tool,
                const QJsonObject& input) {
  return QCoro::waitFor(ToolDispatch::run(ToolContext{&store, &playback}, tool, input))
      .json.toObject();
}

void inspect(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = footage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the footage");
  ProjectStore store;
  PlaybackController playback;
  ProjectState s;
  VideoClip under;
  under.name = QStringLiteral("footage");
  under.sourceURL = QUrl::fromLocalFile(file);
  under.sourceDuration = 10;
  s.clips.append(under);
  store.load(s);
  const QJsonObject made = run(store, playback, QStringLiteral("create_motion_clip"),
                               {{"name", "Speaker"},
                                {"template", "lower-third"},
                                {"text", "Ada Lovelace"},
                                {"subtext", "Engineer"},
                                {"atSeconds", 2}});
  if (!made.value(QStringLiteral("ok")).toBool())
    return bench.SkipWithError("the lower third was not created");
  const int tiles = int(bench.range(0));
  const QJsonObject input{{"clipId", made.value(QStringLiteral("clipId"))}, {"count", tiles}};
  for (auto _ : bench) {
    const ToolResult r = QCoro::waitFor(
        ToolDispatch::run(ToolContext{&store, &playback}, QStringLiteral("inspect_motion"), input));
    const qsizetype open = r.text.indexOf(QStringLiteral("seconds): [")) + 11;
    const qsizetype close = r.text.indexOf(QStringLiteral("]. Judge:"));
    if (!r.isImage() || r.base64.isEmpty() || close < open ||
        r.text.mid(open, close - open).split(QStringLiteral(", ")).size() != tiles ||
        !r.text.contains(QStringLiteral("\"deadPercent\"")))
      return bench.SkipWithError("the sheet does not hold the tiles asked for");
  }
}

void repeatCreate(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  ProjectStore store;
  PlaybackController playback;
  const QString html = QStringLiteral(
                           "<html><body style=\"margin:0\"><div data-qor-text=\"Label\" "
                           "style=\"position:absolute;left:20%;top:20%;width:60%;height:60%;"
                           "background:#3366FF;color:#fff\">") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces) +
                       QStringLiteral("</div></body></html>");
  const auto ramp = [](double from, double to, double start, double end) {
    return QJsonObject{
        {"property", "opacity"}, {"from", from}, {"to", to}, {"startSec", start}, {"endSec", end}};
  };
  const QJsonObject web{{"kind", "web"},
                        {"html", html},
                        {"x", 0.5},
                        {"y", 0.5},
                        {"animations", QJsonArray{ramp(0, 1, 0, 0.5), ramp(1, 0, 3.6, 4)}}};
  const QJsonObject input{
      {"name", "Card"},
      {"atSeconds", 0},
      {"spec", QJsonObject{{"durationSeconds", 4}, {"layers", QJsonArray{web}}}}};
  int bakes = 0;
  QObject listening;
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), &listening,
                                        [&bakes](const QVariant&) { ++bakes; });
  const QJsonObject first = run(store, playback, QStringLiteral("create_motion_clip"), input);
  if (!first.value(QStringLiteral("ok")).toBool() || bakes != 1)
    return bench.SkipWithError("the first call did not bake the web layer");
  const QJsonValue note = first.value(QStringLiteral("webBake"));
  store.undo();
  for (auto _ : bench) {
    const QJsonObject r = run(store, playback, QStringLiteral("create_motion_clip"), input);
    bench.PauseTiming();
    if (!r.value(QStringLiteral("ok")).toBool() || r.value(QStringLiteral("webBake")) != note ||
        bakes != 1)
      return bench.SkipWithError("a repeat call baked again or lost its framing note");
    store.undo();
    bench.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(inspect)->Name("Inspect")->Arg(12)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(repeatCreate)->Name("RepeatCreate/web")->Unit(benchmark::kMillisecond)->Iterations(50);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
