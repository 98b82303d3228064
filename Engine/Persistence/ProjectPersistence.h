#pragma once
// The document controller: ties the store's document to a ".qor" file. It
// opens, saves, saves under a new name, starts new documents, reopens the
// last document at launch, autosaves 750 ms after the last change of the
// store's revision (the autosave copy, plus the project file while the
// document is the one loaded from or saved to it), and saves synchronously
// when the application quits or receives SIGTERM.
//
// Failures reach the interface two ways. A failed open leaves the current
// document as it was, sets lastError to a sentence that names the file and
// emits openFailed. A failed save (the user's save or save as, or an
// autosave after its retries) sets saveFailure, the banner's message, which
// names the file and the reason; the user's saves also set lastError to it.
// The banner's Retry (retrySave) repeats the save that failed last.
// Callers in other modules read the outcome of their own call from its
// Result (open, save, trySaveTo): an error of kind projectFailed whose text
// is the lastError sentence, never lastError itself, which is published
// state (and holds warnings of a successful open too). saveTo throws
// ProjectFile::Error, for callers inside Engine. While a
// save of the user's has failed, autosave results leave the banner alone:
// it stays until a save of theirs succeeds, or another document replaces the
// one it was for.
//
// Modified: the store's revision differs from the last one loaded, written
// to the bound file or given as fresh (newProject); an untitled document
// stays modified from its first edit until it is saved to a file.
//
// Binding of document and file:
//   untitled                    no currentURL        autosave writes the copy
//   bound                       currentURL, came     the copy and the file
//   remembered, not loaded      currentURL           the copy
//
// Paths are made absolute and clean once, where they enter (open, save as,
// save to, the remembered path and the data folder at construction); inside,
// the bound file, the recent list and the autosave targets compare as text.
//
// Thread contract: every member runs on the main thread. Only the reading of
// an asynchronous open or restore, and the encoding and writing of an
// asynchronous autosave, run on a pool thread; an autosave works on a
// snapshot of the document; each attempt holds the process-wide write lock
// for both writes. Autosaves carry a generation number: an attempt skips
// every file that a newer autosave has started to write, so a retry of an old
// snapshot never lands over a newer one.

#include "Engine/Project/ProjectFile.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class NotificationHub;
class ProjectStore;
class RecentProjects;
class UserDefaults;

class ProjectPersistence : public QObject {
  Q_OBJECT

 public:
  static const QString kLastProjectPathKey;  // "qor.lastProjectPath"
  static const QString kProjectOpened;       // "qor.projectOpened"
  static const QString kProjectReset;        // "qor.projectReset"

  // Collaborators and timings; the defaults are the application's.
  struct Options {
    int debounceMs = 750;
    QList<int> retryDelaysMs = {1500, 3000, 4500};  // waits before retries 1, 2 and 3
    bool saveOnQuit = true;             // synchronous autosave when the application quits
    bool saveOnTermination = true;      // ... and on SIGTERM (TerminationSignal)
    UserDefaults* defaults = nullptr;   // UserDefaults::standard() when null
    RecentProjects* recents = nullptr;  // RecentProjects::shared() when null
    NotificationHub* hub = nullptr;     // NotificationHub::shared() when null
    QString dataRoot;  // the XDG data folder of the app; AppPaths::dataRoot() when empty
    std::function<QDateTime()> localNow;  // the clock of dated saves
  };

  // The file dialogs, which live in the interface layer. Each returns the
  // chosen path, or nullopt when the user cancels.
  struct Panels {
    std::function<std::optional<QString>()> chooseProjectToOpen;
    std::function<std::optional<QString>(const QString& suggestedName)> chooseSaveLocation;
  };

  explicit ProjectPersistence(ProjectStore& store, QObject* parent = nullptr);
  ProjectPersistence(ProjectStore& store, Options options, QObject* parent = nullptr);
  ~ProjectPersistence() override;

  ProjectStore& store() const { return store_; }
  const std::optional<QString>& currentURL() const { return currentURL_; }
  const std::optional<QString>& lastError() const { return lastError_; }
  const std::optional<QString>& saveFailure() const { return saveFailure_; }
  bool saveFailureDismissed() const { return saveFailureDismissed_; }
  void setSaveFailureDismissed(bool dismissed);
  bool isHomeFreshDocument() const { return isHomeFreshDocument_; }
  bool hasRunOnDocument() const { return hasRunOnDocument_; }
  void setHasRunOnDocument(bool value) { hasRunOnDocument_ = value; }
  void setPanels(Panels panels) { panels_ = std::move(panels); }

  QString autosavePath() const;    // <data>/autosave.qor
  QString projectsFolder() const;  // <data>/projects

  // What the launch's restore did, known once it is over.
  struct LaunchRestore {
    enum class Kind {
      nothing,     // no remembered project, no autosave copy, or one without content
      project,     // the remembered project was reopened
      autosave,    // the autosave copy of a document with no file was reopened
      unreadable,  // the file could not be read; `error` says why
      kept,        // the user began working before the file was read; not loaded
    };
    Kind kind = Kind::nothing;
    QString path;                  // the file read; empty for nothing
    QString name;                  // the reopened document's name
    std::optional<QString> error;  // unreadable: the reason, for the user
    bool operator==(const LaunchRestore&) const = default;
  };

  // Reopens the remembered project, else the autosave copy, when it holds
  // media or clips. Silent on failure; an unreadable remembered project is
  // unbound, so nothing later writes over it. Either form ends by setting
  // launchRestore and emitting launchRestoreFinished, whatever it did.
  void restoreOnLaunch();
  // The same, with the file read and decoded on a pool thread; the document
  // arrives on the main thread later. A document changed or loaded in the
  // meantime is kept, and the file is then neither loaded nor bound.
  QCoro::Task<> restoreOnLaunchAsync();
  // A new document; a non-empty name is set without an undo entry.
  void newProject(const std::optional<QString>& name = std::nullopt);
  // Through the open panel.
  void open();
  // Never throws: failures go to lastError and openFailed, and come back in
  // the result. An open that succeeds with media offline is a success (its
  // warning is the new lastError). Once the file has been read, the open
  // document is kept first as keepCurrentWork keeps it (a bound one written
  // to its file, other work with content a dated copy, remembered, not
  // adopted); when it cannot be kept the open fails and nothing is replaced.
  Result<void> open(const QString& path);
  // The same, with the file read and decoded on a pool thread; the store
  // changes on the main thread when the reading is done.
  QCoro::Task<> openAsync(QString path);
  // To the bound file, else to a free "Untitled" name in the projects folder.
  // A failure is also the banner's and lastError's.
  Result<void> save();
  // Through the save panel.
  void saveAs();
  // Renames the document after `path` and saves it there, binding it. Throws
  // ProjectFile::Error, and the name and the binding stay as they were;
  // lastError is left alone. Save as (the panel's) renames the same way.
  void saveTo(const QString& path);
  // The same, its failure returned (the error's description) instead of
  // thrown.
  Result<void> trySaveTo(const QString& path);
  // Starts a new document from the home screen; unsaved work with content is
  // first kept under a dated name in the projects folder.
  void startFresh();
  // Puts the open document where a new document cannot overwrite it, now,
  // on this thread: the document that is the one in its project file is
  // written to that file (and the autosave copy); any other document holding
  // media or clips is saved under a dated name in the projects folder. Call
  // before replacing the document; when `failure` is set, nothing was kept
  // and the document must not be replaced. A bound document is kept when its
  // file was written, or when it is unchanged since and its file is still
  // there; a failed autosave copy alone does not refuse.
  struct KeptWork {
    std::optional<QString> datedCopy;  // path of the dated copy, when one was made
    std::optional<QString> failure;    // the reason the work could not be kept
  };
  KeptWork keepCurrentWork();
  // File › New and the projects menu's New: keepCurrentWork, then a new
  // document. When the work could not be kept the document stays and
  // lastError says why; false then.
  bool newProjectKeepingWork();
  // Writes the autosave copy (and the bound file). Synchronous: on this
  // thread, now. Otherwise on a pool thread with up to 3 retries.
  void autosave(bool synchronous);
  // The save-failure banner's Retry: the user's save or save as again, now,
  // when one of those failed last; otherwise a background autosave.
  void retrySave();

  // The outcome of the launch's restore; none until one has ended.
  const std::optional<LaunchRestore>& launchRestore() const { return launchRestore_; }

  // Whether an asynchronous autosave task is still running (tests, shutdown).
  bool isAutosaving() const;
  // Whether the document has changes its project file does not hold (see
  // the class comment); the window's modified mark.
  bool isModified() const { return modified_; }

 signals:
  void currentURLChanged();
  void lastErrorChanged();
  void saveFailureChanged();
  void saveFailureDismissedChanged();
  void modifiedChanged();
  // An open failed; `message` is the new lastError, naming the file.
  void openFailed(const QString& message);
  // newProjectKeepingWork refused; `message` is the new lastError.
  void newProjectRefused(const QString& message);
  // The launch's restore has ended; launchRestore says how.
  void launchRestoreFinished();

 private:
  struct Failure {
    ProjectFile::Error error;
    QString path;
  };
  struct AutosaveChannel;
  struct Reading;
  // One attempt's outcome, per target.
  struct Attempted {
    bool superseded = false;  // newer autosaves write every target; nothing was written
    QStringList written;
    QList<Failure> failures;  // in the targets' order
    std::optional<Failure> failure() const {
      return failures.isEmpty() ? std::nullopt : std::optional<Failure>(failures.first());
    }
  };
  // Which kind of save reported a result.
  enum class SaveKind { autosave, save, saveAs };

  // The dated copy of keepCurrentWork, for a document that is not the one
  // in its project file (untitled, or its remembered file not loaded).
  KeptWork keepUnboundWork();
  std::optional<QString> restoreCandidate() const;
  void finishRestore(const QString& chosen, Reading reading);
  void endRestore(LaunchRestore outcome);
  Result<void> finishOpen(const QString& path, Reading reading);
  void setCurrentURL(std::optional<QString> path);
  void setLastError(std::optional<QString> text);
  void setSaveFailure(std::optional<QString> text);
  void adopt(const QString& path);
  void afterLoad();
  // The document at `revision` is the one in its file now (or a fresh one).
  void markSaved(qint64 revision);
  void updateModified();
  // Starts the autosave a burst of edits is still waiting for, so the last
  // edits of a document reach its files before another document replaces it.
  void flushPendingAutosave();
  // The document named after `path`, and the store's document renamed so.
  ProjectState renamedAfter(const QString& path) const;
  void renameTo(const QString& path);
  // The autosave copy, and the bound file while the document is its file's.
  QStringList autosaveTargets() const;
  // The synchronous autosave: written now, on this thread, and reported.
  Attempted autosaveNow();
  void report(const std::optional<Failure>& failure, SaveKind kind = SaveKind::autosave);
  // Reports a failed save of the user's: the banner and lastError; the
  // error is the same sentence, for the caller's result.
  QorError userSaveFailed(const Failure& failure, SaveKind kind);
  // A save of the user's to `path`: written, adopted as the bound file and
  // reported, or shown as a failed save of that kind.
  Result<void> writeAndAdopt(const QString& path, SaveKind kind);
  // A document that replaced the current one takes a failed save of the
  // user's (which was for the old one) off the banner.
  void forgetUserSaveFailure();
  // "qor can't save <place>. <reason>"
  QString failureMessage(const Failure& failure) const;
  QString freeName(const QString& folder, const QString& base) const;
  // Makes the copy's folder, then writes the targets no newer autosave owns.
  static Attempted attempt(AutosaveChannel& channel, quint64 generation,
                           const ProjectState& snapshot, const QStringList& targets,
                           const QString& copy);

  ProjectStore& store_;
  Options options_;
  Panels panels_;
  UserDefaults& defaults_;
  RecentProjects& recents_;
  NotificationHub& hub_;
  std::optional<QString> currentURL_;
  std::optional<QString> lastError_;
  std::optional<LaunchRestore> launchRestore_;
  std::optional<QString> saveFailure_;
  bool stateCameFromCurrentURL_ = false;
  bool isHomeFreshDocument_ = false;
  bool hasRunOnDocument_ = false;
  bool saveFailureDismissed_ = false;
  SaveKind failedSave_ = SaveKind::autosave;  // the kind behind saveFailure_
  QString failedSaveAsPath_;                  // the file a failed save as was for
  QTimer autosaveHook_;
  std::shared_ptr<AutosaveChannel> channel_;
  qint64 savedRevision_ = 0;
  bool modified_ = false;
};
