// Media import of a 2,000-file folder: expansion, probing (8 at a time) and
// the library append through MediaImport::importFiles, against the ffprobe
// command run over the same files 8 at a time. Both are timed from the first
// file to the last result, on the cores the benchmark is pinned to (taskset;
// ffprobe's children inherit them).
//
// The folder (one 2-second 640×360 H.264 + AAC clip, hard-linked 2,000
// times) is made with the ffmpeg command on the first run and kept in the
// temporary folder. Checks before a time counts: ours must add 2,000 library
// items with the clip's duration and size; every ffprobe run must exit 0 and
// print the clip's two streams.
//
// Counters: files_per_s (higher is better) and, for ours, max_stall_ms: the
// longest gap between ticks of a 1 ms main-thread timer during the import
// (the goal is at most 16 ms).

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

#include <unistd.h>

namespace {

constexpr int kFiles = 2000;
constexpr int kAtOnce = 8;

QString folder() {
  static const QString path = [] {
    const QString dir = QDir::tempPath() + QStringLiteral("/qor-bench/import-2000");
    const QString source = QDir::tempPath() + QStringLiteral("/qor-bench/import-source.mp4");
    QDir().mkpath(dir);
    if (QFileInfo(source).size() == 0) {
      QProcess ffmpeg;
      ffmpeg.start(
          QStringLiteral("ffmpeg"),
          {"-hide_banner", "-loglevel", "error",   "-y",
           "-f",           "lavfi",     "-i",      "testsrc2=size=640x360:rate=30:duration=2",
           "-f",           "lavfi",     "-i",      "sine=duration=2",
           "-shortest",    "-c:v",      "libx264", "-preset",
           "ultrafast",    "-pix_fmt",  "yuv420p", "-c:a",
           "aac",          source});
      if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return QString();
    }
    for (int i = 0; i < kFiles; ++i) {
      const QString file = dir + QStringLiteral("/clip%1.mp4").arg(i);
      if (!QFileInfo::exists(file) &&
          ::link(QFile::encodeName(source).constData(), QFile::encodeName(file).constData()) != 0)
        return QString();
    }
    return dir;
  }();
  return path;
}

QList<QUrl> files() {
  QList<QUrl> out;
  for (int i = 0; i < kFiles; ++i)
    out << QUrl::fromLocalFile(folder() + QStringLiteral("/clip%1.mp4").arg(i));
  return out;
}

void Import_Ours(benchmark::State& state) {
  if (folder().isEmpty()) return state.SkipWithError("ffmpeg could not make the folder");
  MediaImport::Services services;  // real probing; no analytics
  double worstStall = 0;
  for (auto _ : state) {
    ProjectStore store;
    QElapsedTimer sinceTick;
    double stall = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
      sinceTick.restart();
    });
    sinceTick.start();
    ticker.start();
    const auto report = QCoro::waitFor(MediaImport::importFiles(
        {QUrl::fromLocalFile(folder())}, store, MediaImport::Placement::libraryOnly, services));
    ticker.stop();
    const auto& library = store.state().library;
    if (report.imported != kFiles || library.size() != kFiles ||
        std::abs(library.first().duration - 2) > 0.1 || library.last().width != 640)
      return state.SkipWithError("the import did not add 2,000 correct items");
    worstStall = std::max(worstStall, stall);
  }
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["max_stall_ms"] = worstStall;
}

void Import_Ffprobe8(benchmark::State& state) {
  if (folder().isEmpty()) return state.SkipWithError("ffmpeg could not make the folder");
  const QList<QUrl> urls = files();
  for (auto _ : state) {
    int next = 0, done = 0, failed = 0;
    QList<QProcess*> running;
    QEventLoop loop;
    std::function<void()> startOne = [&] {
      if (next >= urls.size()) return;
      auto* p = new QProcess;
      const QString path = urls[next++].toLocalFile();
      QObject::connect(p, &QProcess::finished, [&, p](int code, QProcess::ExitStatus status) {
        const QByteArray out = p->readAllStandardOutput();
        if (code != 0 || status != QProcess::NormalExit || out.count("codec_type") != 2) ++failed;
        p->deleteLater();
        if (++done == urls.size()) loop.quit();
        startOne();
      });
      p->start(QStringLiteral("ffprobe"),
               {"-v", "error", "-show_format", "-show_streams", "-of", "json", path});
    };
    for (int i = 0; i < kAtOnce; ++i) startOne();
    loop.exec();
    if (failed) return state.SkipWithError("ffprobe failed on some files");
  }
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(Import_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Import_Ffprobe8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
