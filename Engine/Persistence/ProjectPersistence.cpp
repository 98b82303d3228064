#include "Engine/Persistence/ProjectPersistence.h"

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/DiskGuard.h"
#include "Engine/Project/FileWrites.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/NotificationHub.h"
#include "Platform/TerminationSignal.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workers.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QtConcurrent/QtConcurrentRun>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <cerrno>

const QString ProjectPersistence::kLastProjectPathKey = QStringLiteral("qor.lastProjectPath");
const QString ProjectPersistence::kProjectOpened = QStringLiteral("qor.projectOpened");
const QString ProjectPersistence::kProjectReset = QStringLiteral("qor.projectReset");

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kNewProjectName = QStringLiteral("New project");
constexpr int kTranscriptsToWarm = 6;

// Held for the whole of every autosave attempt, by the pool and by the
// synchronous path alike, so two attempts never interleave their writes.
QMutex& writeLock() {
  static QMutex lock;
  return lock;
}

// No autosave is ever dropped: when the pool stops with the application
// object its queued tasks still write and are waited for, and a task started
// after that (the pool takes work again) is waited for at exit, ahead of
// the statics the tasks use, which are made first.
WorkerPool& autosavePool() {
  static WorkerPool& pool = []() -> WorkerPool& {
    writeLock();
    ProjectVersions::shared();
    WorkerPool& made = Workers::named(QStringLiteral("qor.autosave"), QThread::idealThreadCount(),
                                      QThread::InheritPriority, WorkerPool::Queued::run);
    static const struct Drain {
      WorkerPool& pool;
      ~Drain() { pool.waitForDone(); }
    } drain{made};
    return made;
  }();
  return pool;
}

// Awaited after a background read: a read that finished before it was
// awaited resumes at once, and would then load the document inside the call
// that started it instead of later, from the main thread's event loop.
constexpr std::chrono::milliseconds kOneEventLoopTurn{0};

bool hasContent(const ProjectState& s) {
  return !s.library.isEmpty() || !s.clips.isEmpty() || !s.audio.isEmpty() || !s.motions.isEmpty();
}

// A document name used as a file name must stay inside its folder.
QString fileSafe(QString name) {
  name.replace(QLatin1Char('/'), QLatin1Char('-'));
  name.replace(QChar(0), QLatin1Char('-'));
  return name;
}

// The one form of a project path inside the controller: absolute and clean.
// Applied where a path enters; everything after compares paths as text.
QString standardized(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Why `folder` is not there to write into, for the user; nullopt when it is.
// With `make`, missing folders are made first (the data folder's own, never
// the user's: a folder on an unplugged drive must not be made again on the
// system disk). Callable from any thread.
std::optional<QString> folderProblem(const QString& folder, bool make) {
  int error = 0;
  if (make) {
    if (AppPaths::makeFolder(folder)) return std::nullopt;
    error = errno;
  } else if (QFileInfo(folder).isDir()) {
    return std::nullopt;
  }
  // The nearest part of the path that exists says what stands in the way.
  QString existing = folder;
  while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
    existing = QFileInfo(existing).absolutePath();
  const QString cannot =
      QStringLiteral("The folder ") + folder + QStringLiteral(" can't be made: ");
  if (QFileInfo::exists(existing) && !QFileInfo(existing).isDir())
    return existing == folder ? folder + QStringLiteral(" is a file, not a folder.")
                              : cannot + existing + QStringLiteral(" is a file, not a folder.");
  if (!make) return QStringLiteral("The folder ") + folder + QStringLiteral(" doesn't exist.");
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return cannot + QStringLiteral("qor may not write to ") + existing + QStringLiteral(" (") +
             FileWrites::describe(error) + QStringLiteral(").");
    case ENOSPC:
    case EDQUOT:
      return cannot + QStringLiteral("the disk is full.");
    default:
      return cannot + FileWrites::describe(error) + QLatin1Char('.');
  }
}

}  // namespace

// Orders autosaves per file: every autosave takes a generation number, and an
// attempt writes only the files for which no newer autosave has started. A
// retry of an old snapshot thus never lands over a newer one, yet a file that
// newer autosaves no longer write (the document was closed or rebound) still
// gets its last snapshot.
struct ProjectPersistence::AutosaveChannel {
  std::atomic<int> running{0};        // pool tasks alive
  QMutex mutex;                       // guards newest, newestFor and owner; pairs with `newer`
  QWaitCondition newer;               // woken when a newer generation starts
  quint64 newest = 0;                 // generation of the newest autosave started
  QHash<QString, quint64> newestFor;  // file -> newest generation that writes it
  ProjectPersistence* owner = nullptr;

  quint64 issue(const QStringList& targets) {
    QMutexLocker lock(&mutex);
    const quint64 generation = ++newest;
    for (const QString& target : targets) newestFor.insert(target, generation);
    newer.wakeAll();
    return generation;
  }
  // The targets no newer generation writes.
  QStringList owned(quint64 generation, const QStringList& targets) {
    QMutexLocker lock(&mutex);
    QStringList out;
    for (const QString& target : targets)
      if (newestFor.value(target) == generation) out.append(target);
    return out;
  }
  // Waits up to `ms`; returns at once when a newer autosave takes over one of
  // the `targets`.
  void wait(quint64 generation, const QStringList& targets, int ms) {
    QMutexLocker lock(&mutex);
    const QDeadlineTimer deadline(ms);
    auto ownsAll = [&] {
      return std::all_of(targets.begin(), targets.end(),
                         [&](const QString& t) { return newestFor.value(t) == generation; });
    };
    while (ownsAll() && newer.wait(&mutex, deadline)) {
    }
  }
  // `savedRevision`: the snapshot's revision when it went to the bound file
  // (the copy may still have failed).
  void reportToOwner(std::optional<Failure> failure, std::optional<qint64> savedRevision) {
    QMutexLocker lock(&mutex);
    if (!owner) return;
    QMetaObject::invokeMethod(
        owner,
        [o = owner, failure = std::move(failure), savedRevision] {
          if (savedRevision) o->markSaved(*savedRevision);
          o->report(failure);
        },
        Qt::QueuedConnection);
  }
};

ProjectPersistence::ProjectPersistence(ProjectStore& store, QObject* parent)
    : ProjectPersistence(store, Options(), parent) {}

ProjectPersistence::ProjectPersistence(ProjectStore& store, Options options, QObject* parent)
    : QObject(parent),
      store_(store),
      options_(std::move(options)),
      defaults_(options_.defaults ? *options_.defaults : UserDefaults::standard()),
      recents_(options_.recents ? *options_.recents : RecentProjects::shared()),
      hub_(options_.hub ? *options_.hub : NotificationHub::shared()),
      channel_(std::make_shared<AutosaveChannel>()) {
  channel_->owner = this;
  options_.dataRoot =
      standardized(options_.dataRoot.isEmpty() ? AppPaths::dataRoot() : options_.dataRoot);
  if (!options_.localNow) options_.localNow = [] { return QDateTime::currentDateTime(); };

  if (const auto remembered = defaults_.optionalString(kLastProjectPathKey);
      remembered && !remembered->isEmpty() && QFileInfo(*remembered).isFile())
    currentURL_ = standardized(*remembered);

  autosaveHook_.setSingleShot(true);
  autosaveHook_.setInterval(options_.debounceMs);
  connect(&autosaveHook_, &QTimer::timeout, this, [this] { autosave(false); });
  connect(&store_, &ProjectStore::revisionChanged, this, [this] {
    autosaveHook_.start();
    updateModified();
  });
  connect(&store_, &ProjectStore::loadCountChanged, this, [this] { markSaved(store_.revision()); });
  markSaved(store_.revision());

  if (options_.saveOnQuit && QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { autosave(true); });
  if (options_.saveOnTermination)
    connect(&TerminationSignal::instance(), &TerminationSignal::received, this, [this] {
      autosave(true);
      defaults_.sync();
    });
}

ProjectPersistence::~ProjectPersistence() {
  QMutexLocker lock(&channel_->mutex);
  channel_->owner = nullptr;
}

QString ProjectPersistence::autosavePath() const {
  return options_.dataRoot + QStringLiteral("/autosave.qor");
}

QString ProjectPersistence::projectsFolder() const {
  return options_.dataRoot + QStringLiteral("/projects");
}

bool ProjectPersistence::isAutosaving() const { return channel_->running.load() > 0; }

void ProjectPersistence::markSaved(qint64 revision) {
  savedRevision_ = revision;
  updateModified();
}

void ProjectPersistence::updateModified() {
  const bool modified = store_.revision() != savedRevision_;
  if (modified == modified_) return;
  modified_ = modified;
  emit modifiedChanged();
}

void ProjectPersistence::setCurrentURL(std::optional<QString> path) {
  if (currentURL_ == path) return;
  currentURL_ = std::move(path);
  emit currentURLChanged();
}

void ProjectPersistence::setLastError(std::optional<QString> text) {
  if (lastError_ == text) return;
  lastError_ = std::move(text);
  emit lastErrorChanged();
}

void ProjectPersistence::setSaveFailure(std::optional<QString> text) {
  if (saveFailure_ == text) return;
  saveFailure_ = std::move(text);
  emit saveFailureChanged();
}

void ProjectPersistence::setSaveFailureDismissed(bool dismissed) {
  if (saveFailureDismissed_ == dismissed) return;
  saveFailureDismissed_ = dismissed;
  emit saveFailureDismissedChanged();
}

// A project file read and decoded, or why it could not be. Built on any
// thread.
struct ProjectPersistence::Reading {
  std::optional<ProjectFile::Loaded> loaded;
  std::optional<ProjectFile::Error> error;

  static Reading of(const QString& path) {
    Reading r;
    try {
      r.loaded = ProjectFile::load(path);
    } catch (const ProjectFile::Error& e) {
      r.error = e;
    }
    return r;
  }
};

std::optional<QString> ProjectPersistence::restoreCandidate() const {
  if (currentURL_) return *currentURL_;
  if (QFileInfo(autosavePath()).isFile()) return autosavePath();
  return std::nullopt;
}

void ProjectPersistence::restoreOnLaunch() {
  if (const auto chosen = restoreCandidate())
    finishRestore(*chosen, Reading::of(*chosen));
  else
    endRestore({});
}

QCoro::Task<> ProjectPersistence::restoreOnLaunchAsync() {
  const auto chosen = restoreCandidate();
  if (!chosen) {
    endRestore({});
    co_return;
  }
  const QPointer<ProjectPersistence> self(this);
  const qint64 revision = store_.revision();
  const qint64 loads = store_.loadCount();
  // Named, not a temporary of the co_await expression (g++ 12 mishandles those).
  const QFuture<Reading> read = QtConcurrent::run(&Reading::of, *chosen);
  Reading reading = co_await read;
  co_await QCoro::sleepFor(kOneEventLoopTurn);
  if (!self) co_return;
  if (store_.revision() != revision || store_.loadCount() != loads) {
    // The user began working while the file was read; that work wins, and
    // nothing binds the document to the unread file.
    Log::line(QStringLiteral("project"), QStringLiteral("not restored: the document changed"));
    if (currentURL_ && *currentURL_ == *chosen && !stateCameFromCurrentURL_)
      setCurrentURL(std::nullopt);
    endRestore({LaunchRestore::Kind::kept, *chosen, {}, std::nullopt});
    co_return;
  }
  finishRestore(*chosen, std::move(reading));
}

void ProjectPersistence::endRestore(LaunchRestore outcome) {
  launchRestore_ = std::move(outcome);
  emit launchRestoreFinished();
}

void ProjectPersistence::finishRestore(const QString& chosen, Reading reading) {
  const bool isRemembered = currentURL_ && chosen == *currentURL_;
  if (!reading.loaded) {
    Log::line(QStringLiteral("project"),
              QStringLiteral("not restored: ") + reading.error->description);
    // The new document must not be bound to a file it was not read from: a
    // later save would replace the user's project with an empty one.
    if (isRemembered) setCurrentURL(std::nullopt);
    endRestore({LaunchRestore::Kind::unreadable, chosen, {}, reading.error->description});
    return;
  }
  ProjectFile::Loaded& loaded = *reading.loaded;
  if (!hasContent(loaded.state)) {
    endRestore({});
    return;
  }
  stateCameFromCurrentURL_ = isRemembered;
  isHomeFreshDocument_ = false;
  hasRunOnDocument_ = false;
  if (!loaded.missing.isEmpty())
    setLastError(QStringLiteral("Media offline (drive unplugged?), kept in place: ") +
                 loaded.missing.join(QStringLiteral(", ")));
  const QString name = loaded.state.name;
  store_.load(loaded.state);
  afterLoad();
  endRestore({isRemembered ? LaunchRestore::Kind::project : LaunchRestore::Kind::autosave, chosen,
              name, std::nullopt});
}

void ProjectPersistence::afterLoad() {
  MediaImport::healLinkedPairs(store_);
  MediaImport::separateCombinedClips(store_);
  QorFonts::ensureFamilies(store_.state());
  MediaImport::warmTranscripts(store_, kTranscriptsToWarm);
}

void ProjectPersistence::open() {
  if (!panels_.chooseProjectToOpen) return;
  if (const auto path = panels_.chooseProjectToOpen()) open(*path);
}

Result<void> ProjectPersistence::open(const QString& chosen) {
  const QString path = standardized(chosen);
  return finishOpen(path, Reading::of(path));
}

QCoro::Task<> ProjectPersistence::openAsync(QString chosen) {
  const QPointer<ProjectPersistence> self(this);
  const QString path = standardized(chosen);
  const QFuture<Reading> read = QtConcurrent::run(&Reading::of, path);
  Reading reading = co_await read;
  co_await QCoro::sleepFor(kOneEventLoopTurn);
  if (!self) co_return;
  finishOpen(path, std::move(reading));
}

Result<void> ProjectPersistence::finishOpen(const QString& path, Reading reading) {
  if (!reading.loaded) {
    // The document, its file and the file opened stay as they were.
    const QString message = QStringLiteral("Couldn't open project: ") + QFileInfo(path).fileName() +
                            QStringLiteral(" \u2014 ") + reading.error->description;
    Log::line(QStringLiteral("project"), message + QStringLiteral(" (") + path + QLatin1Char(')'));
    setLastError(message);
    emit openFailed(message);
    return QorError::projectFailed(message);
  }
  // The open document is not left to the autosave copy, which the opened
  // document is about to take over: a bound one is written to its file now,
  // unsaved work gets a dated copy. When that fails nothing is replaced.
  if (const KeptWork kept = keepCurrentWork(); kept.failure) {
    const QString message =
        QStringLiteral("Couldn't open project: ") + QFileInfo(path).fileName() +
        QStringLiteral(" \u2014 the unsaved project could not be kept first: ") + *kept.failure;
    Log::line(QStringLiteral("project"), message);
    setLastError(message);
    emit openFailed(message);
    return QorError::projectFailed(message);
  }
  const ProjectFile::Loaded& loaded = *reading.loaded;
  forgetUserSaveFailure();
  store_.load(loaded.state);
  afterLoad();
  adopt(path);
  setLastError(loaded.missing.isEmpty()
                   ? std::nullopt
                   : std::optional(QStringLiteral("Media offline, kept in place: ") +
                                   loaded.missing.join(QStringLiteral(", "))));
  hub_.post(kProjectOpened);
  return {};
}

void ProjectPersistence::adopt(const QString& path) {
  setCurrentURL(path);
  isHomeFreshDocument_ = false;
  hasRunOnDocument_ = false;
  stateCameFromCurrentURL_ = true;
  defaults_.setString(kLastProjectPathKey, path);
  recents_.remember(path);
}

void ProjectPersistence::flushPendingAutosave() {
  if (!autosaveHook_.isActive()) return;
  autosaveHook_.stop();
  autosave(false);
}

void ProjectPersistence::newProject(const std::optional<QString>& name) {
  flushPendingAutosave();
  forgetUserSaveFailure();
  setCurrentURL(std::nullopt);
  stateCameFromCurrentURL_ = false;
  defaults_.remove(kLastProjectPathKey);
  store_.load(ProjectState());
  if (name && !name->isEmpty()) {
    ProjectState named = store_.state();
    named.name = *name;
    store_.setState(named);
    store_.setRevision(store_.revision() + 1);
    markSaved(store_.revision());  // a fresh document holds nothing to save
  }
  isHomeFreshDocument_ = true;
  hasRunOnDocument_ = false;
  setLastError(std::nullopt);
  hub_.post(kProjectReset);
}

QString ProjectPersistence::freeName(const QString& folder, const QString& base) const {
  QString candidate = folder + QLatin1Char('/') + base + QStringLiteral(".qor");
  for (int n = 2; QFileInfo::exists(candidate); ++n)
    candidate = folder + QLatin1Char('/') + base + QLatin1Char(' ') + QString::number(n) +
                QStringLiteral(".qor");
  return candidate;
}

Result<void> ProjectPersistence::save() {
  if (currentURL_) {
    try {
      ProjectFile::save(store_.state(), *currentURL_);
      markSaved(store_.revision());
      setLastError(std::nullopt);
      report(std::nullopt, SaveKind::save);
      return {};
    } catch (const ProjectFile::Error& e) {
      return userSaveFailed({e, *currentURL_}, SaveKind::save);
    }
  }
  const QString name = store_.state().name;
  const QString base = name.isEmpty() || name == kNewProjectName ? kUntitled : fileSafe(name);
  const QString target = freeName(projectsFolder(), base);
  if (const auto problem = folderProblem(projectsFolder(), true))
    return userSaveFailed({ProjectFile::Error(0, *problem, projectsFolder()), target},
                          SaveKind::save);
  return writeAndAdopt(target, SaveKind::save);
}

void ProjectPersistence::saveAs() {
  if (!panels_.chooseSaveLocation) return;
  const QString name = store_.state().name;
  const auto chosen = panels_.chooseSaveLocation(name.isEmpty() ? kUntitled : name);
  if (!chosen || chosen->isEmpty()) return;
  writeAndAdopt(standardized(*chosen), SaveKind::saveAs);
}

Result<void> ProjectPersistence::writeAndAdopt(const QString& path, SaveKind kind) {
  try {
    // A save as names the document after its new file, once it is written:
    // a failed one leaves the name and the binding as they were.
    if (kind == SaveKind::saveAs) {
      ProjectFile::save(renamedAfter(path), path);
      renameTo(path);
    } else {
      ProjectFile::save(store_.state(), path);
    }
    adopt(path);
    markSaved(store_.revision());
    setLastError(std::nullopt);
    report(std::nullopt, kind);
    return {};
  } catch (const ProjectFile::Error& e) {
    return userSaveFailed({e, path}, kind);
  }
}

void ProjectPersistence::retrySave() {
  switch (failedSave_) {
    case SaveKind::autosave:
      autosave(false);
      return;
    case SaveKind::save:
      save();
      return;
    case SaveKind::saveAs: {
      const QString path = failedSaveAsPath_;
      writeAndAdopt(path, SaveKind::saveAs);
      return;
    }
  }
}

QorError ProjectPersistence::userSaveFailed(const Failure& failure, SaveKind kind) {
  Log::line(QStringLiteral("project"), QStringLiteral("save of ") + failure.path +
                                           QStringLiteral(" failed: ") + failure.error.description);
  report(failure, kind);
  setLastError(saveFailure_);
  return QorError::projectFailed(saveFailure_.value_or(failureMessage(failure)));
}

void ProjectPersistence::forgetUserSaveFailure() {
  if (failedSave_ == SaveKind::autosave) return;
  failedSave_ = SaveKind::autosave;
  failedSaveAsPath_.clear();
  setSaveFailure(std::nullopt);
  setSaveFailureDismissed(false);
}

void ProjectPersistence::saveTo(const QString& chosen) {
  const QString path = standardized(chosen);
  ProjectFile::save(renamedAfter(path), path);
  renameTo(path);
  adopt(path);
  markSaved(store_.revision());
}

Result<void> ProjectPersistence::trySaveTo(const QString& path) {
  try {
    saveTo(path);
    return {};
  } catch (const ProjectFile::Error& e) {
    return QorError::projectFailed(e.description);
  }
}

ProjectState ProjectPersistence::renamedAfter(const QString& path) const {
  ProjectState renamed = store_.state();
  renamed.name = QFileInfo(path).completeBaseName();
  return renamed;
}

void ProjectPersistence::renameTo(const QString& path) {
  store_.setState(renamedAfter(path));
  store_.setRevision(store_.revision() + 1);
}

void ProjectPersistence::startFresh() {
  if (!hasContent(store_.state())) {
    if (currentURL_) newProject();
    return;
  }
  // A document that is not the one in its remembered file (that file held
  // nothing worth restoring) exists only in the autosave copy: keep it too.
  // A fresh start goes ahead when the copy could not be made.
  if (!currentURL_ || !stateCameFromCurrentURL_)
    if (const KeptWork kept = keepUnboundWork(); kept.failure)
      Log::line(QStringLiteral("project"), QStringLiteral("dated save failed: ") + *kept.failure);
  newProject();
}

ProjectPersistence::KeptWork ProjectPersistence::keepCurrentWork() {
  if (!currentURL_ || !stateCameFromCurrentURL_) return keepUnboundWork();
  // The project file and the autosave copy, now. The work is kept once its
  // file holds it: a failed copy alone is the banner's, not a refusal. A
  // document unchanged since its file was last written is kept while that
  // file is still there (a read-only project opens another); one whose file
  // went (an unplugged drive, a lost share) is only on the screen.
  const QString file = *currentURL_;
  const bool unchanged = !modified_;
  const Attempted attempted = autosaveNow();
  KeptWork kept;
  if (attempted.written.contains(file) || (unchanged && QFileInfo(file).isFile())) return kept;
  const auto own = std::find_if(attempted.failures.begin(), attempted.failures.end(),
                                [&](const Failure& f) { return f.path == file; });
  if (own != attempted.failures.end())
    kept.failure = failureMessage(*own);
  else if (!attempted.failures.isEmpty())
    kept.failure = failureMessage(attempted.failures.first());
  else
    kept.failure =
        QStringLiteral("qor can't save ") + QFileInfo(file).fileName() + QStringLiteral(".");
  return kept;
}

ProjectPersistence::KeptWork ProjectPersistence::keepUnboundWork() {
  KeptWork kept;
  const ProjectState current = store_.state();
  if (!hasContent(current)) return kept;
  const QString stamp =
      QLocale().toString(options_.localNow(), QStringLiteral("MMM d 'at' h.mm AP"));
  const QString base = fileSafe(current.name.isEmpty() ? kUntitled : current.name) +
                       QStringLiteral(" \u2014 ") + stamp;
  // Two dated saves in one minute would share the name; the second gets
  // " 2" rather than replacing the first.
  const QString target = freeName(projectsFolder(), base);
  try {
    if (const auto problem = folderProblem(projectsFolder(), true))
      throw ProjectFile::Error(0, *problem, projectsFolder());
    ProjectFile::save(current, target);
    recents_.remember(target);
    kept.datedCopy = target;
  } catch (const ProjectFile::Error& e) {
    kept.failure = e.description;
  }
  return kept;
}

bool ProjectPersistence::newProjectKeepingWork() {
  const KeptWork kept = keepCurrentWork();
  if (kept.failure) {
    const QString message = QStringLiteral(
                                "Couldn't start a new project \u2014 the unsaved "
                                "project could not be kept first: ") +
                            *kept.failure;
    setLastError(message);
    emit newProjectRefused(message);
    return false;
  }
  newProject();
  return true;
}

ProjectPersistence::Attempted ProjectPersistence::attempt(AutosaveChannel& channel,
                                                          quint64 generation,
                                                          const ProjectState& snapshot,
                                                          const QStringList& targets,
                                                          const QString& copy) {
  QMutexLocker lock(&writeLock());
  Attempted out;
  const QStringList mine = channel.owned(generation, targets);
  out.superseded = mine.isEmpty();
  if (out.superseded) return out;
  QByteArray bytes;
  try {
    bytes = ProjectFile::encode(snapshot);
  } catch (const ProjectFile::Error& e) {
    out.failures.append(Failure{e, mine.first()});
    return out;
  }
  for (const QString& target : mine) {
    // The copy's folder is made at every attempt, so a retry succeeds once
    // the cause is gone; a project's own folder is never made.
    const QString folder = QFileInfo(target).absolutePath();
    if (const auto problem = folderProblem(folder, target == copy)) {
      out.failures.append(Failure{ProjectFile::Error(0, *problem, folder), target});
      continue;
    }
    try {
      ProjectFile::writeBytes(bytes, target);
      out.written.append(target);
    } catch (const ProjectFile::Error& e) {
      out.failures.append(Failure{e, target});
    }
  }
  return out;
}

QStringList ProjectPersistence::autosaveTargets() const {
  // The copy first: when both writes fail, the banner names the copy.
  QStringList targets{autosavePath()};
  if (stateCameFromCurrentURL_ && currentURL_) targets.append(*currentURL_);
  return targets;
}

ProjectPersistence::Attempted ProjectPersistence::autosaveNow() {
  autosaveHook_.stop();  // this snapshot holds every change the debounce waits for
  const QStringList targets = autosaveTargets();
  const quint64 generation = channel_->issue(targets);
  const qint64 revision = store_.revision();
  Attempted attempted = attempt(*channel_, generation, store_.state(), targets, autosavePath());
  // The bound file holds the document once it is written, whatever the copy did.
  if (targets.size() > 1 && attempted.written.contains(targets.last())) markSaved(revision);
  report(attempted.failure());
  return attempted;
}

void ProjectPersistence::autosave(bool synchronous) {
  if (synchronous) {
    autosaveNow();
    return;
  }
  autosaveHook_.stop();  // this snapshot holds every change the debounce waits for
  const QString copy = autosavePath();
  const ProjectState snapshot = store_.state();
  const QStringList targets = autosaveTargets();
  const quint64 generation = channel_->issue(targets);
  const std::optional<QString> file =
      targets.size() > 1 ? std::optional<QString>(targets.last()) : std::nullopt;
  const qint64 revision = store_.revision();
  ++channel_->running;
  autosavePool().start([channel = channel_, generation, snapshot, targets, copy, file, revision,
                        delays = options_.retryDelaysMs] {
    Attempted attempted;
    bool fileWritten = false;
    for (qsizetype round = 0;; ++round) {
      attempted = attempt(*channel, generation, snapshot, targets, copy);
      if (attempted.superseded) {  // newer snapshots are being saved to every target; they report
        --channel->running;
        return;
      }
      fileWritten = fileWritten || (file && attempted.written.contains(*file));
      if (attempted.failures.isEmpty() || round >= delays.size()) break;
      channel->wait(generation, targets, delays.at(round));
    }
    channel->reportToOwner(attempted.failure(),
                           fileWritten ? std::optional<qint64>(revision) : std::nullopt);
    --channel->running;
  });
}

void ProjectPersistence::report(const std::optional<Failure>& failure, SaveKind kind) {
  // While a save of the user's has failed, an autosave's result does not
  // change the banner: it shows that save, and Retry repeats it.
  if (kind == SaveKind::autosave && failedSave_ != SaveKind::autosave) return;
  if (!failure) {
    failedSave_ = SaveKind::autosave;
    failedSaveAsPath_.clear();
    setSaveFailure(std::nullopt);
    setSaveFailureDismissed(false);
    return;
  }
  failedSave_ = kind;
  failedSaveAsPath_ = kind == SaveKind::saveAs ? failure->path : QString();
  if (!saveFailure_) setSaveFailureDismissed(false);
  setSaveFailure(failureMessage(*failure));
}

QString ProjectPersistence::failureMessage(const Failure& failure) const {
  QString message = failure.error.description;
  if (const auto translated =
          DiskGuard::translate({failure.error.code, failure.error.description}, failure.path))
    message = translated->message();
  else if (const auto problem = folderProblem(QFileInfo(failure.path).absolutePath(), false);
           problem && failure.error.code != 0)
    message = *problem;  // "No such file or directory" would not say which
  const QString place = failure.path == autosavePath() ? QStringLiteral("the autosave")
                                                       : QFileInfo(failure.path).fileName();
  return QStringLiteral("qor can't save ") + place + QStringLiteral(". ") + message;
}
