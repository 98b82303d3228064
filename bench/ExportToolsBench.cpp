// The agent's delivery tools on users' sizes.
//
//   Inspect/ours     "inspect_export" through the tool dispatch on a
//                    10-minute 1080p30 H.264 file with AAC sound: the probe
//                    (every frame decoded, the sound measured) and the
//                    three-frame sheet; checked for an image result whose
//                    report decodes clean with 18,000 frames and a loudness.
//   Inspect/ffmpeg   the ffmpeg command decoding the same file to nothing
//                    (`ffmpeg -i file -f null -`, picture and sound), timed
//                    by its own "rtime"; checked for a clean exit. Compare
//                    the two real times: goal ffmpeg / ours ≥ 0.8.
//   ListFiles/10000  "list_files" on a folder of 10,000 files (movies,
//                    stills, LUTs, others, some sized); checked for 500
//                    entries in order and the note. Goal: under 200 ms.
//
// Every benchmark's label carries the load average at its start. Both sides
// run on the cores the process is given (taskset, inherited by ffmpeg).
// The files are made on the first run and kept in the temporary folder.
//
//   taskset -c 4,5 build/release/bench/ExportToolsBench

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

QString benchFolder() { return QDir::tempPath() + QStringLiteral("/qor-bench"); }

// 10 minutes of 1080p at 30 fps with a tone: H.264 at 8 Mb/s (a keyframe
// every 2 s) and AAC.
QString longFile() {
  static const QString file = BenchMedia::madeOnce(
      QStringLiteral("delivery-10min-1080p.mp4"),
      {"-f",       "lavfi",   "-i",       "testsrc2=size=1920x1080:rate=30:duration=600",
       "-f",       "lavfi",   "-i",       "sine=frequency=440:duration=600",
       "-c:v",     "libx264", "-preset",  "ultrafast",
       "-b:v",     "8M",      "-maxrate", "10M",
       "-bufsize", "16M",     "-g",       "60",
       "-pix_fmt", "yuv420p", "-c:a",     "aac",
       "-shortest"},
      3600000);
  return file;
}

// 10,000 files, named so that their order is known.
QString bigFolder() {
  static const QString folder = [] {
    const QString path = benchFolder() + QStringLiteral("/list-10000");
    if (QDir(path).count() >= 10002) return path;
    QDir().mkpath(path);
    const char* kinds[] = {"mov", "png", "cube", "txt", "MP4"};
    for (int i = 0; i < 10000; ++i) {
      QFile f(path +
              QStringLiteral("/item%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(kinds[i % 5]));
      if (!f.open(QIODevice::WriteOnly)) return QString();
      if (i % 7 == 0) f.resize(2048 * (i % 100 + 1));
    }
    return path;
  }();
  return folder;
}

// A store whose project attaches `folder` (so the tools may read there)
// and holds `file` in its library.
void attach(ProjectStore& store, const QString& folder, const QString& file = {}) {
  ProjectState s;
  MediaSource source;
  source.path = folder;
  s.sources.append(source);
  if (!file.isEmpty()) {
    MediaAsset asset;
    asset.url = QUrl::fromLocalFile(file);
    s.library.append(asset);
  }
  store.load(s);
}

void inspectOurs(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  Exporter exporter;
  attach(store, benchFolder(), file);
  for (auto _ : bench) {
    const ToolResult r = QCoro::waitFor(
        ToolDispatch::run(ToolContext{&store, nullptr, &exporter}, QStringLiteral("inspect_export"),
                          QJsonObject{{QStringLiteral("path"), file}}));
    const QString caption = r.text;
    const QJsonObject report =
        QJsonDocument::fromJson(caption.mid(caption.indexOf(QStringLiteral("s). ")) + 4).toUtf8())
            .object();
    if (!r.isImage() || !report.value(QStringLiteral("decodeOK")).toBool() ||
        report.value(QStringLiteral("framesDecoded")).toInteger() != 18000 ||
        !report.value(QStringLiteral("audio"))
             .toObject()
             .contains(QStringLiteral("integratedLufsEstimate")))
      return bench.SkipWithError("the inspection did not decode the whole file");
  }
}

void inspectFfmpeg(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = longFile();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  for (auto _ : bench) {
    const std::optional<BenchMedia::NullDecode> run = BenchMedia::ffmpegDecode(file);
    if (!run) return bench.SkipWithError("ffmpeg failed or gave no time");
    bench.SetIterationTime(run->seconds);
  }
}

void listFiles(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString folder = bigFolder();
  if (folder.isEmpty()) return bench.SkipWithError("the folder could not be made");
  ProjectStore store;
  attach(store, folder);
  for (auto _ : bench) {
    const QJsonObject out =
        QCoro::waitFor(ToolDispatch::run(ToolContext{&store}, QStringLiteral("list_files"),
                                         QJsonObject{{QStringLiteral("path"), folder}}))
            .json.toObject();
    const QJsonArray entries = out.value(QStringLiteral("entries")).toArray();
    if (entries.size() != 500 || !out.contains(QStringLiteral("note")) ||
        entries.at(0).toObject().value(QStringLiteral("name")) != QStringLiteral("item00000.mov") ||
        entries.at(499).toObject().value(QStringLiteral("name")) != QStringLiteral("item00499.MP4"))
      return bench.SkipWithError("the listing is not the first 500 entries in order");
  }
}

}  // namespace

BENCHMARK(inspectOurs)->Name("Inspect/ours")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(inspectFfmpeg)
    ->Name("Inspect/ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(listFiles)->Name("ListFiles/10000")->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
