// The agent's colour reads over 1080p footage.
//
//   ReadAll/9clips     ClipColour::readAll of nine 1080p clips (three moments
//                      each, 384-px renders, three clips at a time); checked
//                      for nine reads with seven luma percentiles each.
//                      Goal: < 2 s on 2 cores.
//   ReadColor/stall    "read_color" on one clip with texture (three 384-px
//                      renders and a 1920-px texture read) through the tool
//                      dispatch, while a 1 ms timer runs on the main thread;
//                      counter "stallMs" is the longest the timer waited
//                      beyond its interval, the main thread's longest stall.
//                      Checked for a read and a texture read. Goal: < 50 ms.
//
// Every benchmark's label carries the load average at its start. The file,
// 60 s of 1080p H.264 at 30 fps, is made with the ffmpeg command on the
// first run and kept in the temporary folder.
//
//   taskset -c 4,5 build/release/bench/ColorReadBench

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Color/ClipColour.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

void readAll(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = BenchMedia::colourFootage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  store.load(BenchMedia::shotsOf(file, 9, 4));  // nine clips out of order
  const QList<VideoClip> clips(store.state().clips.begin(), store.state().clips.end());
  for (auto _ : bench) {
    const QHash<QUuid, ColorRead> reads =
        QCoro::waitFor(ClipColour::readAll(&store, clips, std::nullopt, ClipColour::Services{}));
    if (reads.size() != 9) return bench.SkipWithError("not every clip was read");
    for (const ColorRead& r : reads)
      if (r.percentiles.size() != 7 || r.hues.isEmpty())
        return bench.SkipWithError("a read measured nothing");
  }
}

void readColorStall(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = BenchMedia::colourFootage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  store.load(BenchMedia::shotsOf(file, 9, 4));  // nine clips out of order
  PlaybackController playback;
  playback.attach(store);
  const QString id = store.state().clips.at(4).id.toString(QUuid::WithoutBraces).toUpper();
  double worst = 0;
  for (auto _ : bench) {
    QElapsedTimer since;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, double(since.nsecsElapsed()) / 1e6 - 1.0);
      since.restart();
    });
    since.start();
    tick.start();
    const ToolResult result = QCoro::waitFor(
        ToolDispatch::run(ToolContext{&store, &playback}, QStringLiteral("read_color"),
                          QJsonObject{{"clipId", id}, {"texture", true}}));
    tick.stop();
    const QJsonObject json = result.json.toObject();
    if (!json.value(QStringLiteral("read")).isObject() ||
        !json.value(QStringLiteral("texture")).isObject())
      return bench.SkipWithError("read_color gave no read or no texture");
    worst = std::max(worst, longest);
  }
  bench.counters["stallMs"] = worst;
}

}  // namespace

BENCHMARK(readAll)->Name("ReadAll/9clips")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(readColorStall)->Name("ReadColor/stall")->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
