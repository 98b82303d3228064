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

// Nine six-second clips cut from the file out of order.
ProjectState nineClips(const QString& file) {
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(file);
  asset.name = QStringLiteral("bars");
  asset.duration = 60;
  state.library.append(asset);
  for (int i = 0; i < 9; ++i) {
    VideoClip c;
    c.name = QStringLiteral("shot %1").arg(i + 1);
    c.sourceURL = asset.url;
    c.sourceStart = double((i * 4) % 9) * 6.0;
    c.sourceDuration = 6;
    c.timelineStart = i * 6.0;
    state.clips.append(c);
  }
  return state;
}

void readAll(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = footage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  store.load(nineClips(file));
  const QList<VideoClip> clips(store.state().clips.begin(), store.state().clips.end());
  for (auto _ : bench) {
    const QHash<QUuid, ColorRead> reads =
        QCoro::waitFor(ClipColour::readAll(&store, clips, std::nullopt));
    if (reads.size() != 9) return bench.SkipWithError("not every clip was read");
    for (const ColorRead& r : reads)
      if (r.percentiles.size() != 7 || r.hues.isEmpty())
        return bench.SkipWithError("a read measured nothing");
  }
}

void readColorStall(benchmark::State& bench) {
  bench.SetLabel(loadAverage().toStdString());
  const QString file = footage();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  store.load(nineClips(file));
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
