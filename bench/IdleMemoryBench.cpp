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
// With its media present: three 20-second 1080p files (made once by ffmpeg
// into $TMPDIR/qor-bench) under a 334-item project whose 200 video clips and
// their sounds cut from them. The program opens them as a person's first
// open does: the preview decodes, filmstrips and waveforms are read and the
// proxies are made in a fresh data folder. Resident memory and the thread
// count (/proc/PID/status "Threads") are read 5, 10, 20 and 40 s after the
// window with the project appeared ("memory: project loaded"); the figures
// count only once the program logged all 334 items, opened all three files
// (it logs a proxy plan for each: "proxy: start <name> ...") and released its free
// heap. Goals: < 300 MB at 10 s, < 250 MB settled (40 s), and at every
// sample no more threads than kThreadBase + 2 × the cores.
//
// With QOR_IDLE_LOG=1 the program's log and, at each sample, its threads by
// name (/proc/PID/task/*/comm) go to standard error.
//
// The child inherits this process's cores: run pinned (taskset -c A,B).
// "--write-project PATH" only writes the 2,000-item project (for a heap
// profile of the program by hand), "--write-present-project PATH" the
// 334-item one with its media.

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
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QRasterWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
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
constexpr int kPresentItems = 334;
constexpr double kPresentSeconds = 20;
// What the program runs whatever the machine (the GUI, the loaders' and
// watchers' own threads); the pools that grow with the work may add two per
// core above it.
constexpr int kThreadBase = 24;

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
  // Keeps reading standard error until `ms` after the clock started.
  void idleUntil(const QElapsedTimer& clock, qint64 ms) {
    const qint64 left = ms - clock.elapsed();
    if (left > 0) idle(int(left));
  }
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

// "Threads:" of /proc/PID/status, -1 when unreadable.
int threadCount(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/status").arg(pid));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
  return -1;
}

// The program's threads by name (/proc/PID/task/*/comm), "name ×count"
// sorted by count: which threads a sample counted.
QString threadNames(qint64 pid) {
  QHash<QString, int> names;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile f(tasks.absoluteFilePath(task + QStringLiteral("/comm")));
    if (f.open(QIODevice::ReadOnly)) ++names[QString::fromUtf8(f.readAll().trimmed())];
  }
  QList<std::pair<int, QString>> sorted;
  for (auto it = names.cbegin(); it != names.cend(); ++it) sorted.append({-it.value(), it.key()});
  std::sort(sorted.begin(), sorted.end());
  QStringList out;
  for (const auto& [count, name] : sorted) out << QStringLiteral("%1 x%2").arg(name).arg(-count);
  return out.join(QStringLiteral(", "));
}

// Three 20-second 1080p files at 30 fps with a stereo sound, H.264 with a
// keyframe every 2 s, the moving test picture in three hues; empty paths
// when ffmpeg failed.
QStringList presentMedia() {
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    const QString source =
        QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=%1").arg(kPresentSeconds);
    files << BenchMedia::madeOnce(QStringLiteral("present-%1-20s-1080p.mp4").arg(i + 1),
                                  {"-f",
                                   "lavfi",
                                   "-i",
                                   source,
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2")
                                       .arg(220 * (i + 1))
                                       .arg(kPresentSeconds),
                                   "-t",
                                   QString::number(kPresentSeconds),
                                   "-vf",
                                   QStringLiteral("hue=h=%1").arg(120 * i),
                                   "-c:v",
                                   "libx264",
                                   "-preset",
                                   "ultrafast",
                                   "-g",
                                   "60",
                                   "-pix_fmt",
                                   "yuv420p",
                                   "-c:a",
                                   "aac",
                                   "-ac",
                                   "2"});
  }
  return files;
}

// The realistic layout of kPresentItems items, every clip and sound cut from
// one of `files` (clip i from file i mod 3) within its length, the files in
// the library.
ProjectState presentDocument(const QStringList& files) {
  ProjectState s = RealisticDocument::make(kPresentItems);
  s.name = QStringLiteral("Media present");
  QList<QUrl> urls;
  for (const QString& f : files) {
    urls << QUrl::fromLocalFile(f);
    MediaAsset asset;
    asset.url = urls.back();
    asset.name = QFileInfo(f).completeBaseName();
    asset.duration = kPresentSeconds;
    asset.hasVideo = true;
    s.library.append(asset);
  }
  const auto within = [](double start, double length) {
    return std::fmod(start, kPresentSeconds - length);
  };
  for (qsizetype i = 0; i < s.clips.size(); ++i) {
    VideoClip& c = s.clips[i];
    c.sourceURL = urls.at(int(i % urls.size()));
    c.sourceStart = within(c.sourceStart + 2.0 * double(i / urls.size()), c.sourceDuration);
  }
  QHash<QUuid, const VideoClip*> byLink;
  for (const VideoClip& c : s.clips)
    if (c.linkID) byLink.insert(*c.linkID, &c);
  for (qsizetype i = 0; i < s.audio.size(); ++i) {
    AudioClip& a = s.audio[i];
    if (const VideoClip* c = a.linkID ? byLink.value(*a.linkID) : nullptr) {
      a.sourceURL = c->sourceURL;
      a.sourceStart = c->sourceStart;
    } else {
      a.sourceURL = urls.at(int(i % urls.size()));
      a.sourceStart = within(a.sourceStart, a.sourceDuration);
    }
  }
  return s;
}

void BM_IdleProjectMediaPresent(benchmark::State& state) {
  const QStringList files = presentMedia();
  if (files.contains(QString())) {
    state.SkipWithError("ffmpeg could not make the media");
    return;
  }
  QTemporaryDir folder;
  const QString path = folder.path() + QStringLiteral("/Present.qor");
  const ProjectState document = presentDocument(files);
  const qsizetype items = document.clips.size() + document.audio.size() + document.motions.size();
  ProjectVersions versions;
  ProjectFile::save(document, path, versions);
  if (!QFileInfo(path).isFile() || items != kPresentItems || document.clips.size() != 200) {
    state.SkipWithError("the project was not written as planned");
    return;
  }
  const int cores = QThread::idealThreadCount();  // the cores this process (and the child) may use
  const int threadBound = kThreadBase + 2 * cores;
  const std::vector<int> at = {5, 10, 20, 40};
  for (auto _ : state) {
    const QString program = appPath();
    Child child(program, {path});
    if (!reached(state, child, program,
                 QStringLiteral("memory: project loaded, %1 items").arg(kPresentItems)))
      return;
    QElapsedTimer clock;
    clock.start();
    std::vector<ProcessMemory::Resident> resident;
    std::vector<int> threads;
    QStringList names;
    for (const int s : at) {
      child.idleUntil(clock, s * 1000LL);
      if (!child.running()) {
        std::fprintf(stderr, "%s\n", qPrintable(child.log()));
        state.SkipWithError("the program ended while idle");
        return;
      }
      const std::optional<ProcessMemory::Resident> r = ProcessMemory::read(child.pid());
      const int n = threadCount(child.pid());
      if (!r || n < 0) {
        state.SkipWithError("cannot read the program's smaps_rollup or status");
        return;
      }
      resident.push_back(*r);
      threads.push_back(n);
      names.push_back(threadNames(child.pid()));
    }
    if (qEnvironmentVariable("QOR_IDLE_LOG") == QLatin1String("1")) {
      std::fprintf(stderr, "%s\n", qPrintable(child.log()));
      for (size_t i = 0; i < at.size(); ++i)
        std::fprintf(stderr, "threads at %d s (%d): %s\n", at[i], threads[i], qPrintable(names[i]));
    }
    // The media were found and read: the program planned a proxy of each.
    // (Proxies are made one after another in the background: the last may
    // start after the samples; reading the log changes no figure.)
    for (const QString& f : files)
      if (!child.waitFor(QStringLiteral("proxy: start ") + QFileInfo(f).fileName(), kStartMs)) {
        std::fprintf(stderr, "%s\n", qPrintable(child.log()));
        state.SkipWithError(("the program never read " + f).toStdString().c_str());
        return;
      }
    if (!child.log().contains(QStringLiteral("memory: released"))) {
      state.SkipWithError("the program never released its free heap");
      return;
    }
    const auto mb = [](qint64 b) { return double(b) / (1 << 20); };
    int mostThreads = 0;
    for (size_t i = 0; i < at.size(); ++i) {
      const std::string s = std::to_string(at[i]) + "s";
      state.counters["rss_MB_" + s] = mb(resident[i].residentBytes);
      state.counters["threads_" + s] = threads[i];
      mostThreads = std::max(mostThreads, threads[i]);
    }
    const ProcessMemory::Resident& settled = resident.back();
    state.counters["anon_MB_40s"] = mb(settled.anonymousBytes);
    state.counters["file_MB_40s"] = mb(settled.fileBytes);
    const bool at10 = mb(resident[1].residentBytes) < 300;
    const bool settledMet = mb(settled.residentBytes) < 250;
    const bool threadsMet = mostThreads <= threadBound;
    std::string label = BenchMedia::loadLabel();
    label += at10 ? " 10 s met (< 300 MB)," : " 10 s MISSED (< 300 MB),";
    label += settledMet ? " settled met (< 250 MB)," : " settled MISSED (< 250 MB),";
    label += (threadsMet ? " threads met (<= " : " threads MISSED (<= ") +
             std::to_string(threadBound) + " on " + std::to_string(cores) + " cores)";
    label += at10 && settledMet && threadsMet ? "; goal met" : "; goal MISSED";
    state.SetLabel(label);
  }
}
BENCHMARK(BM_IdleProjectMediaPresent)->Iterations(1)->Unit(benchmark::kSecond);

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
  // The same with its media present: makes the media, writes the project.
  if (argc > 2 && std::strcmp(argv[1], "--write-present-project") == 0) {
    const QStringList files = presentMedia();
    if (files.contains(QString())) return 1;
    ProjectVersions versions;
    ProjectFile::save(presentDocument(files), QString::fromLocal8Bit(argv[2]), versions);
    return QFileInfo(QString::fromLocal8Bit(argv[2])).isFile() ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
