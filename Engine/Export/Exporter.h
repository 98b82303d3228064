#pragma once
// The one exporter of the application: writes a snapshot of the project to
// a movie or audio file at a chosen format and size, publishing progress
// while it runs and leaving the outcome in its properties. The export
// sheet, the export button, the agent's export tools and the outside-agent
// server share the instance the application owns; each caller reads the
// outcome of its own call from exportProject's value, never from the
// published state (which another caller's job may change meanwhile).
//
// Partial files: a job writes ".<name>.part-XXXXXX.<ext>" beside the
// destination and holds it locked until it ends. The partial files that
// killed jobs left behind are swept when a job starts in their folder and,
// through sweepRecentFolders(), at launch in the last folders used.
//
// Thread contract: main thread only; the heavy work runs on workers and
// reports back to the main thread.

#include "Engine/Composition/RenderServices.h"
#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ExportControl;
class QTimer;
namespace CompositionBuilder {
struct Built;
}
namespace FileSystem {
class FileLock;
}

// What one call of Exporter::exportProject came to.
struct ExportOutcome {
  enum class Status { succeeded, failed, cancelled, refused };
  Status status = Status::refused;
  std::optional<QUrl> outputURL;  // succeeded: the file written
  std::optional<QString> error;   // failed or refused: the text for the user
  // Files of the project's clips that could not be read and were left out
  // (file names), and the sentence that tells the user so; a success may
  // carry them.
  QStringList unreadableFiles;
  std::optional<QString> warning;
  // The job got past its checks (the destination, readable files, sound for
  // an audio-only export, the export session) and began to bake or render;
  // false for a refusal before anything started.
  bool started = false;

  bool succeeded() const { return status == Status::succeeded; }
  bool operator==(const ExportOutcome&) const = default;
};

class Exporter : public QObject {
  Q_OBJECT

 public:
  enum class Format { mp4H264, hevc, movH264, prores422, audioM4A };
  enum class Resolution { hd720, hd1080, uhd4k, canvas };

  // Every case, in menu order.
  static QList<Format> allFormats();
  static QList<Resolution> allResolutions();
  // The stored form ("mp4-h264", "720p", …) and back; unknown text, none.
  static QString rawValue(Format format);
  static QString rawValue(Resolution resolution);
  static std::optional<Format> formatFromRaw(const QString& raw);
  static std::optional<Resolution> resolutionFromRaw(const QString& raw);
  // Without a dot: "mp4", "mov" or "m4a".
  static QString fileExtension(Format format);
  // Pixels written for a canvas of the given size (even sides).
  static QSizeF renderSize(Resolution resolution, QSizeF canvas);
  // The folder exports go to by default.
  static QString defaultDirectory();
  // What went wrong, as a sentence of its own: `error` (a lastError()) without
  // the "Export failed: " it begins with, its first letter capitalised and a
  // full stop at its end.
  static QString cause(const QString& error);

  explicit Exporter(QObject* parent = nullptr);
  ~Exporter() override;

  bool isExporting() const { return isExporting_; }
  // While the job bakes the document's web layers into movies, before any
  // frame is written (progress() then counts the baking).
  bool isBaking() const { return isBaking_; }
  double progress() const { return progress_; }
  // The error of the last job that ended, or of the last refusal of an idle
  // exporter; a view of lastOutcome(), none while a job runs.
  std::optional<QString> lastError() const {
    return lastOutcome_ ? lastOutcome_->error : std::nullopt;
  }
  // The outcome of the last job that ended (or the last refusal of an idle
  // exporter); none while a job runs and after clearError().
  const std::optional<ExportOutcome>& lastOutcome() const { return lastOutcome_; }
  std::optional<QUrl> lastOutputURL() const { return lastOutputURL_; }
  bool wasCancelled() const { return wasCancelled_; }

  // Writes `state` to `destination` (a file URL whose name already carries
  // the format's extension). Finishes when the job has ended, with its
  // outcome; the properties above follow it too, except for any call while
  // a job runs (whatever else is wrong with it), which is refused as busy in
  // the value alone and leaves the running job's state as it is. A missing
  // destination folder is made when it is one of the user's folders the
  // sheet offers (Videos, Desktop, Downloads, Documents).
  QCoro::Task<ExportOutcome> exportProject(ProjectState state, Format format, Resolution resolution,
                                           QUrl destination);
  // The subject mattes every job's frames are drawn with (the app's matte
  // cache); none by default: behind-subject titles draw normally and
  // subject-masked effects are skipped. A job takes the mattes set when it
  // starts.
  void setSubjectMattes(RenderServices::SubjectMatte mattes);
  // Stops the running export; nothing when none runs.
  void cancel();
  // Clears lastError (a view that has shown it); nothing while a job runs.
  void clearError();

  // Removes stale partial files in the folders of the last exports (kept
  // under "qor.recentExportDirs"; renders into the private temporary folder
  // are not remembered there) and in the private temporary folder. Called
  // once at launch. The paths removed.
  static QStringList sweepRecentFolders();

 signals:
  // Any of the published properties changed.
  void changed();
  // A job that started has ended (not emitted for refusals), after the
  // published properties took its outcome.
  void finished(const ExportOutcome& outcome);

 private:
  friend class ExporterTestPeer;

  // One job's state, carried from step to step (Exporter.cpp).
  struct Run;
  // How a step left the job: go on to the next step, the job has ended (its
  // outcome is set; finish it), or the exporter was destroyed meanwhile
  // (touch nothing of it).
  enum class Step { next, ended, gone };

  // The steps of exportProject, in order. refusal: a call that must not
  // start (another job runs, nothing to export). prepare: the destination
  // checked, the composition built, the job's input made. bake: the web
  // layers baked into movies. write: the time range, the partial file and
  // the encoding on a worker, the rename onto the destination. finish: the
  // job's state taken down and its outcome published.
  std::optional<ExportOutcome> refusal(const ProjectState& state);
  std::unique_ptr<Run> start(ProjectState state, Format format, Resolution resolution);
  QCoro::Task<Step> prepare(Run& run, QUrl destination);
  // prepare's parts: the destination checked and its folder made; the
  // job's input from the built composition.
  bool takeDestination(Run& run, const QUrl& destination);
  Step fillInput(Run& run, const CompositionBuilder::Built& built);
  QCoro::Task<Step> bake(Run& run);
  QCoro::Task<Step> write(Run& run);
  ExportOutcome finish(Run& run);

  void finishJob();
  void fail(const QString& text, ExportOutcome& outcome);
  void pollProgress();

  bool isExporting_ = false;
  bool isBaking_ = false;
  double progress_ = 0;
  std::optional<ExportOutcome> lastOutcome_;
  std::optional<QUrl> lastOutputURL_;
  bool wasCancelled_ = false;
  // The running job's shared control (progress, cancel flag); null when idle.
  std::shared_ptr<ExportControl> control_;
  QTimer* progressTimer_ = nullptr;
  QString pendingTemporary_;                           // the job's own file beside the destination
  std::unique_ptr<FileSystem::FileLock> pendingLock_;  // held while the job writes it
  RenderServices services_;                            // drawn with by every job's composition
  // The time one read of a clip's pictures may take (tests lower it).
  std::chrono::milliseconds readBudget_{10000};
  // Tests: run on the worker after each picture written.
  std::function<void(int64_t written)> afterFrameForTests_;
};
