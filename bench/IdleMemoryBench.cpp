// The editor's resident memory when idle: the real program (qor-video,
// beside this benchmark in the build: ../App/qor-video, or $QOR_APP)
// launched offscreen with fresh HOME and XDG folders, read 10 s after the
// home appears, and 10 s after the realistic 2,000-item project (its media
// files absent, as in the other document benchmarks) finished loading.
// The program logs its milestones and each release of free heap pages when
// QOR_MEMORY_LOG=1 (App/IdleRelease); a case counts only once the home was
// shown, respectively the project loaded with all 2,000 items, and the
// program trimmed its heap at least once. The floor: this benchmark's own
// bare Qt window (a QRasterWindow), launched and read the same way.
//
// Figures (/proc/PID/smaps_rollup): resident ("rss_MB"), anonymous (heap,
// stacks, relocated library data), file-backed (library code and read-only
// data, mapped fonts), private (mapped by no other process) and
// proportional (shared pages divided among their processes).
// Goals: the empty home < 100 MB, the 2,000-item project < 200 MB.
//
// The first window: from the launch to the log line that the home's first
// paint was handled ("memory: home painted (WxH)"), three launches with
// fresh folders each; beside the bare window's first paint, launched and
// timed the same way. A launch counts only when its line names a window of
// some size. Goal: the home < 0.5 s on two cores.
//
// The child inherits this process's cores: run pinned (taskset -c A,B).
// "--write-project PATH" only writes the 2,000-item project (for a heap
// profile of the program by hand).

#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectVersions.h"
#include "Platform/ProcessMemory.h"
#include "support/BenchMedia.h"
#include "support/RealisticDocument.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr int kIdleMs = 10000;
constexpr int kStartMs = 180000;  // a loaded machine starts slowly
constexpr int kItems = 2000;
constexpr int kLaunches = 3;
constexpr double kFirstWindowGoalS = 0.5;

QString appPath() {
  const QString env = qEnvironmentVariable("QOR_APP");
  if (!env.isEmpty()) return env;
  return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../App/qor-video");
}

// A child with its own home, data, configuration, cache and runtime folders,
// offscreen, logging its memory milestones; its standard error collected.
class Child {
 public:
  Child(const QString& program, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString root = home_.path();
    for (const char* sub : {"home", "data", "config", "cache", "runtime"})
      QDir(root).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(root + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert("HOME", root + "/home");
    env.insert("XDG_DATA_HOME", root + "/data");
    env.insert("XDG_CONFIG_HOME", root + "/config");
    env.insert("XDG_CACHE_HOME", root + "/cache");
    env.insert("XDG_RUNTIME_DIR", root + "/runtime");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QOR_MEMORY_LOG", "1");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // waitForReadyRead() waits on the read channel: the log, not the
    // discarded output (else each wait ran its full time).
    process_.setReadChannel(QProcess::StandardError);
    process_.start(program, arguments);
  }
  ~Child() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(30000)) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }
  bool started() { return process_.waitForStarted(30000); }
  qint64 pid() const { return process_.processId(); }
  QString root() const { return home_.path(); }

  // Reads standard error until a line contains `text` (true) or the
  // deadline passes or the child ends (false).
  bool waitFor(const QString& text, int ms) {
    QDeadlineTimer deadline(ms);
    for (;;) {
      if (log_.contains(text)) return true;
      if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(200);
      log_ += QString::fromUtf8(process_.readAllStandardError());
    }
  }
  // Keeps reading standard error for `ms`.
  void idle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
      process_.waitForReadyRead(
          int(std::max<qint64>(1, std::min<qint64>(200, deadline.remainingTime()))));
      log_ += QString::fromUtf8(process_.readAllStandardError());
    }
  }
  bool running() const { return process_.state() == QProcess::Running; }
  const QString& log() const { return log_; }

 private:
  QTemporaryDir home_;
  QProcess process_;
  QString log_;
};

void report(benchmark::State& state, const ProcessMemory::Resident& r, double goalMB) {
  const auto mb = [](qint64 b) { return double(b) / (1 << 20); };
  state.counters["rss_MB"] = mb(r.residentBytes);
  state.counters["anon_MB"] = mb(r.anonymousBytes);
  state.counters["file_MB"] = mb(r.fileBytes);
  state.counters["private_MB"] = mb(r.privateBytes);
  state.counters["pss_MB"] = mb(r.proportionalBytes);
  std::string label = BenchMedia::loadLabel();
  if (goalMB > 0) label += mb(r.residentBytes) < goalMB ? " goal met (< " : " goal MISSED (< ";
  if (goalMB > 0) label += std::to_string(int(goalMB)) + " MB)";
  state.SetLabel(label);
}

// Whether `child` started and logged `ready`; the state skipped with the
// reason when not.
bool reached(benchmark::State& state, Child& child, const QString& program, const QString& ready) {
  if (!child.started()) {
    state.SkipWithError(("cannot start " + program).toStdString().c_str());
    return false;
  }
  if (!child.waitFor(ready, kStartMs)) {
    std::fprintf(stderr, "%s\n", qPrintable(child.log()));
    state.SkipWithError(("never logged: " + ready).toStdString().c_str());
    return false;
  }
  return true;
}

// Launches `arguments`, waits for `ready` in its log, then kIdleMs, and
// reads its memory; nothing (and the state skipped with an error) when it
// never got there.
std::optional<ProcessMemory::Resident> idleMemory(benchmark::State& state, const QString& program,
                                                  const QStringList& arguments,
                                                  const QString& ready, bool needsRelease) {
  Child child(program, arguments);
  if (!reached(state, child, program, ready)) return std::nullopt;
  child.idle(kIdleMs);
  if (!child.running()) {
    std::fprintf(stderr, "%s\n", qPrintable(child.log()));
    state.SkipWithError("the program ended while idle");
    return std::nullopt;
  }
  if (needsRelease && !child.log().contains(QStringLiteral("memory: released"))) {
    state.SkipWithError("the program never released its free heap");
    return std::nullopt;
  }
  const std::optional<ProcessMemory::Resident> r = ProcessMemory::read(child.pid());
  if (!r) state.SkipWithError("cannot read the program's smaps_rollup");
  if (qEnvironmentVariable("QOR_IDLE_LOG") == QLatin1String("1"))
    std::fprintf(stderr, "%s\n", qPrintable(child.log()));
  return r;
}

// Seconds from the launch to the log line `painted` followed by the painted
// window's size; nothing (and the state skipped) when the line never came
// or names no size.
std::optional<double> firstPaint(benchmark::State& state, const QString& program,
                                 const QString& painted) {
  QElapsedTimer clock;
  clock.start();
  Child child(program, program == QCoreApplication::applicationFilePath()
                           ? QStringList{QStringLiteral("--bare-window")}
                           : QStringList{});
  if (!reached(state, child, program, painted)) return std::nullopt;
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  const QRegularExpressionMatch size = QRegularExpression(QRegularExpression::escape(painted) +
                                                          QStringLiteral(R"( \((\d+)x(\d+)\))"))
                                           .match(child.log());
  if (!size.hasMatch() || size.captured(1).toInt() <= 0 || size.captured(2).toInt() <= 0) {
    state.SkipWithError("the first paint names no window size");
    return std::nullopt;
  }
  return seconds;
}

// kLaunches launches; the median is the time, the spread in the counters.
void timeFirstPaint(benchmark::State& state, const QString& program, const QString& painted,
                    double goalS) {
  for (auto _ : state) {
    std::vector<double> times;
    for (int i = 0; i < kLaunches; ++i) {
      const std::optional<double> t = firstPaint(state, program, painted);
      if (!t) return;
      times.push_back(*t);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.SetIterationTime(median);
    state.counters["min_s"] = times.front();
    state.counters["median_s"] = median;
    state.counters["max_s"] = times.back();
    std::string label = BenchMedia::loadLabel();
    if (goalS > 0)
      label += times.back() < goalS ? " goal met (< 0.5 s every launch)"
                                    : " goal MISSED (< 0.5 s every launch)";
    state.SetLabel(label);
  }
}

void BM_FirstWindowBare(benchmark::State& state) {
  timeFirstPaint(state, QCoreApplication::applicationFilePath(),
                 QStringLiteral("bare window painted"), 0);
}
BENCHMARK(BM_FirstWindowBare)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FirstWindow(benchmark::State& state) {
  timeFirstPaint(state, appPath(), QStringLiteral("memory: home painted"), kFirstWindowGoalS);
}
BENCHMARK(BM_FirstWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareQtWindow(benchmark::State& state) {
  for (auto _ : state) {
    const auto r =
        idleMemory(state, QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--bare-window")}, QStringLiteral("bare window shown"), false);
    if (!r) return;
    report(state, *r, 0);
  }
}
BENCHMARK(BM_BareQtWindow)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleEmptyHome(benchmark::State& state) {
  for (auto _ : state) {
    const auto r = idleMemory(state, appPath(), {}, QStringLiteral("memory: home shown"), true);
    if (!r) return;
    report(state, *r, 100);
  }
}
BENCHMARK(BM_IdleEmptyHome)->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleProject2000(benchmark::State& state) {
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/Realistic.qor");
  ProjectVersions versions;
  ProjectFile::save(RealisticDocument::make(kItems), path, versions);
  if (!QFileInfo(path).isFile()) {
    state.SkipWithError("the project was not written");
    return;
  }
  for (auto _ : state) {
    const auto r = idleMemory(state, appPath(), {path},
                              QStringLiteral("memory: project loaded, %1 items").arg(kItems), true);
    if (!r) return;
    report(state, *r, 200);
  }
}
BENCHMARK(BM_IdleProject2000)->Iterations(1)->Unit(benchmark::kSecond);

// The floor: a bare raster window of this binary, idle until it is ended;
// it says when it is shown and when its first paint was handled.
class BareWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QRasterWindow::paintEvent(event);
    if (painted_) return;
    painted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          std::fprintf(stderr, "bare window painted (%dx%d)\n", width(), height());
          std::fflush(stderr);
        },
        Qt::QueuedConnection);
  }

 private:
  bool painted_ = false;
};

int bareWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window;
  window.resize(1280, 800);
  window.show();
  std::fprintf(stderr, "bare window shown\n");
  std::fflush(stderr);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  // For a heap profile by hand: writes the 2,000-item project and ends.
  if (argc > 2 && std::strcmp(argv[1], "--write-project") == 0) {
    ProjectVersions versions;
    ProjectFile::save(RealisticDocument::make(kItems), QString::fromLocal8Bit(argv[2]), versions);
    return QFileInfo(QString::fromLocal8Bit(argv[2])).isFile() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
