#include "Engine/Footage/VisualModels.h"

#include "Engine/Footage/VisualModelsInstall.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "Platform/Vision/VisualSearchError.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace VisualModels {
namespace {

const char* const kHostVariable = "QOR_VISUAL_MODELS_URL";
const QString kUnzip = QStringLiteral("/usr/bin/unzip");
constexpr std::chrono::minutes kUnzipTimeLimit{5};

// The release's archives. A digest stays empty until the release that
// carries it is published; install() then answers notConfigured.
QList<Artifact> builtInArtifacts() {
  return {
      {QStringLiteral("tokenizer.zip"), QString(), 0},
      {QStringLiteral("ImageEncoder.pt.zip"), QString(), 0},
      {QStringLiteral("TextEncoder.pt.zip"), QString(), 0},
      {QLatin1String(kPersonModel), QString(), 0},
  };
}

// One install that callers wait for.
struct Run {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;         // guarded by lock
  std::exception_ptr error;  // guarded by lock
  int callers = 0;           // guarded by State::lock
  VisualModelsInstall::Interrupt interrupt;
};

// Every field below is guarded by `lock`.
struct State {
  std::mutex lock;
  std::shared_ptr<Run> running;
  std::optional<double> progress;
  std::optional<QString> failure;
  // The last failed install's outcome and what it was tried with: install()
  // answers it again without trying while the cause is the same.
  std::exception_ptr failedError;
  QString failedCause;
  bool stopped = false;
  QList<Artifact> artifacts = builtInArtifacts();
  QString unzip = kUnzip;
  std::chrono::milliseconds unzipTimeLimit = kUnzipTimeLimit;
  std::chrono::milliseconds fetchTimeLimit{0};  // 0: by the archive's size
};

State& state() {
  static State s;
  return s;
}

void stopInstalls();

WorkerPool& pool() {
  // Never destroyed; it stops with the application object (stopInstalls
  // first), so no install runs while the process tears down its statics.
  static WorkerPool& made = []() -> WorkerPool& {
    WorkerPool& p = Workers::named(QStringLiteral("qor.visualModels"), 1, QThread::InheritPriority,
                                   WorkerPool::Queued::run);
    p.onStop(&stopInstalls);
    return p;
  }();
  return made;
}

void changed() { emit notifier().changed(); }

QString hostText() {
  const QString variable = qEnvironmentVariable(kHostVariable).trimmed();
  if (!variable.isEmpty()) return variable;
  return UserDefaults::standard().string(kHostKey).trimmed();
}

QString folderText() { return UserDefaults::standard().string(kFolderKey).trimmed(); }

// What an install is tried with: the host, the folder and the pins. A failure
// is tried again only once one of them changed (or the user asks).
QString causeOf(const QList<Artifact>& artifacts) {
  QString cause = hostText() + QLatin1Char('\n') + folderText();
  for (const Artifact& a : artifacts)
    cause += QLatin1Char('\n') + a.name + QLatin1Char(' ') + a.sha256 + QLatin1Char(' ') +
             QString::number(a.bytes);
  return cause;
}

// The pool's thread is the pool's: its name is set by the pool (after the
// pool's own name) and never by a job, whose rename would race the pool's
// reads of it.
void perform(const std::shared_ptr<Run>& run, const QString& cause) {
  std::exception_ptr error;
  bool stoppedByQuit = false;
  try {
    State& s = state();
    VisualModelsInstall::Plan plan;
    {
      std::lock_guard guard(s.lock);
      plan.artifacts = s.artifacts;
      plan.unzipProgram = s.unzip;
      plan.unzipTimeLimit = s.unzipTimeLimit;
      plan.fetchTimeLimit = s.fetchTimeLimit;
    }
    const QString from = folderText();
    const std::optional<QUrl> host = VisualModelsInstall::hostURL(hostText());
    if ((from.isEmpty() && !host) || !VisualModelsInstall::pinned(plan.artifacts))
      throw VisualSearchError(VisualSearchError::Kind::notConfigured);
    if (from.isEmpty())
      plan.host = *host;
    else
      plan.sourceFolder = from;
    plan.folder = directory();
    VisualModelsInstall::run(plan, run->interrupt, [&s](double share) {
      {
        std::lock_guard guard(s.lock);
        s.progress = share;
      }
      changed();
    });
  } catch (const VisualSearchError& e) {
    Log::line(QStringLiteral("visual models"),
              QStringLiteral("install failed: ") + e.description());
    error = std::current_exception();
    stoppedByQuit = run->interrupt.fired();
  } catch (...) {
    error = std::current_exception();
  }
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    s.running.reset();
    s.progress.reset();
    s.failure.reset();
    s.failedError = nullptr;
    s.failedCause.clear();
    if (error && !stoppedByQuit) {
      s.failedError = error;
      s.failedCause = cause;
    }
    if (error) {
      try {
        std::rethrow_exception(error);
      } catch (const VisualSearchError& e) {
        s.failure = e.description();
      } catch (const std::exception& e) {
        s.failure = QString::fromUtf8(e.what());
      } catch (...) {
        s.failure = QStringLiteral("Visual search models could not be installed.");
      }
    }
  }
  changed();
  {
    std::lock_guard guard(run->lock);
    run->done = true;
    run->error = error;
  }
  run->ended.notify_all();
}

void stopInstalls() {
  State& s = state();
  {
    std::lock_guard guard(s.lock);
    s.stopped = true;
    if (s.running) s.running->interrupt.fire();
  }
}

}  // namespace

QList<Artifact> artifacts() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.artifacts;
}

bool isConfigured() {
  QList<Artifact> pinned;
  {
    State& s = state();
    std::lock_guard guard(s.lock);
    pinned = s.artifacts;
  }
  return (!folderText().isEmpty() || VisualModelsInstall::hostURL(hostText()).has_value()) &&
         VisualModelsInstall::pinned(pinned);
}

qint64 downloadBytes() {
  qint64 total = 0;
  for (const Artifact& a : artifacts()) total += a.bytes;
  return total;
}

std::optional<SubjectSegmenter::LearnedModel> personModel() {
  for (const Artifact& a : artifacts()) {
    if (a.name != QLatin1String(kPersonModel)) continue;
    if (!VisualModelsInstall::isPinned(a)) return std::nullopt;
    const QString path = directory() + QLatin1Char('/') + a.name;
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return SubjectSegmenter::LearnedModel{path, a.sha256};
  }
  return std::nullopt;
}

QString directory() { return AppPaths::dataFolder(QStringLiteral("models/siglip2-ts1")); }

bool isInstalled() {
  const QString folder = directory() + QLatin1Char('/');
  for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt", "tokenizer/tokenizer.json"})
    if (!QFileInfo::exists(folder + QLatin1String(name))) return false;
  return true;
}

std::optional<double> downloadProgress() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.progress;
}

bool installing() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.running != nullptr;
}

std::optional<QString> lastFailure() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.failure;
}

namespace {

// Joins the running install or starts one; none when installed. Throws as
// install() does for a closing application or a failure not to be retried.
std::shared_ptr<Run> begin(bool again) {
  if (isInstalled()) return nullptr;
  State& s = state();
  WorkerPool& threads = pool();
  std::shared_ptr<Run> run;
  bool started = false;
  {
    std::lock_guard guard(s.lock);
    if (s.stopped)
      throw VisualSearchError::io(
          QStringLiteral("Visual search models are not installed: the "
                         "application is closing."));
    run = s.running;
    const QString cause = causeOf(s.artifacts);
    if (!run && !again && s.failedError && s.failedCause == cause)
      std::rethrow_exception(s.failedError);
    if (!run) {
      run = std::make_shared<Run>();
      s.running = run;
      s.progress.reset();
      s.failure.reset();
      threads.start([run, cause] { perform(run, cause); });
      started = true;
    }
    ++run->callers;
  }
  if (started) changed();
  return run;
}

void installOnce(bool again) {
  const std::shared_ptr<Run> run = begin(again);
  if (!run) return;
  std::unique_lock wait(run->lock);
  run->ended.wait(wait, [&] { return run->done; });
  if (run->error) std::rethrow_exception(run->error);
}

}  // namespace

void install() { installOnce(false); }

void installAgain() { installOnce(true); }

void startInstallAgain() {
  try {
    const std::shared_ptr<Run> run = begin(true);
    if (run) {
      // This caller doesn't wait for the outcome.
      std::lock_guard guard(state().lock);
      --run->callers;
    }
  } catch (const VisualSearchError&) {
    // The application is closing: nothing starts.
  }
}

std::optional<QString> knownFailure() {
  if (isInstalled()) return std::nullopt;
  State& s = state();
  std::lock_guard guard(s.lock);
  if (s.running || !s.failedError || s.failedCause != causeOf(s.artifacts)) return std::nullopt;
  return s.failure;
}

Notifier& notifier() {
  static Notifier* made = [] {
    auto* n = new Notifier;
    // Its signal is emitted from the install's thread; the object itself
    // belongs to the application's thread, which outlives the pool's.
    if (auto* app = QCoreApplication::instance()) n->moveToThread(app->thread());
    return n;
  }();
  return *made;
}

namespace testing {

void setArtifacts(QList<Artifact> list) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.artifacts = list.isEmpty() ? builtInArtifacts() : std::move(list);
}

void setUnzip(QString program, std::chrono::milliseconds timeLimit) {
  State& s = state();
  const bool builtIn = program.isEmpty();
  std::lock_guard guard(s.lock);
  s.unzip = builtIn ? kUnzip : std::move(program);
  s.unzipTimeLimit = builtIn ? std::chrono::milliseconds(kUnzipTimeLimit) : timeLimit;
}

void setFetchTimeLimit(std::chrono::milliseconds limit) {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.fetchTimeLimit = limit;
}

void stop() { pool().stop(); }

int callers() {
  State& s = state();
  std::lock_guard guard(s.lock);
  return s.running ? s.running->callers : 0;
}

void resume() {
  State& s = state();
  std::lock_guard guard(s.lock);
  s.stopped = false;
  s.failure.reset();
  s.failedError = nullptr;
  s.failedCause.clear();
}

}  // namespace testing

}  // namespace VisualModels
