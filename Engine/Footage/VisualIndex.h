#pragma once
// The picture index of the videos a project uses: for each file, frames
// sampled as VisualIndexPlan says, embedded 16 at a time by the image
// encoder and kept in a sidecar (VisualIndexFile.h) named after the file's
// path, size and modification time, so an edited file gets a new one.
//
// Design note. enqueue() queues files that have no sidecar and starts the
// one worker, a task on the index's own thread ("qor.visualIndex", low
// priority). The worker installs the models first when they are missing
// (status installing, then failed with the queue dropped when that fails),
// (a failure install() only repeats, its cause unchanged, goes straight to
// failed without showing installing), then builds one file after another (status indexing), each
// frame waiting while playback runs and for 1.5 s after the last transport touch, and ends when the
// queue is empty (status idle). `epoch` rises after every build that ended without an error. A file
// with nothing to index (too short, no picture, no frame decodes) gets a sidecar of no frames, so
// it is not built again; a sidecar that does not read is set aside as
// "<name>.kvix.damaged" by index() and its file queued again.
//
// Thread contract. queueMutex_ guards queue_, queued_, known_, working_
// and lastFailure_; memoryMutex_ guards memory_; the two are never held together.
// status and epoch are written on the object's thread (the main thread)
// only, through queued calls from the worker. enqueue(), index() and
// sidecarPath() may be called from any thread; ensure() on the main thread.

#include "Engine/Footage/VisualIndexFile.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Pacing/PlaybackYield.h"
#include "Platform/Cancel.h"
#include "Platform/Workers.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class VisualIndex : public QObject {
  Q_OBJECT
  Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)

 public:
  using FileIndex = VisualFileIndex;

  static constexpr int kBatch = 16;              // frames embedded at once
  static constexpr int kBox = 320;               // frames fit in kBox × kBox
  static constexpr qsizetype kMemoryLimit = 64;  // a read past this many files empties the cache
  static constexpr double kTouchQuiet = 1.5;     // seconds after a transport touch

  struct Status {
    enum class Kind { idle, installing, indexing, failed, unsupported };
    Kind kind = Kind::idle;
    double progress = 0;  // installing: the share of the download done, 0…1
    int remaining = 0;    // indexing: the file being built plus those waiting
    QString message;      // failed: why the models could not be installed
    static Status idle() { return {}; }
    static Status installing(double p) { return {Kind::installing, p, 0, {}}; }
    static Status indexing(int n) { return {Kind::indexing, 0, n, {}}; }
    static Status failed(QString m) { return {Kind::failed, 0, 0, std::move(m)}; }
    bool operator==(const Status&) const = default;
  };

  // The frames of one opened video, asked in increasing time order; a null
  // image: nothing decodes near that time.
  class Frames {
   public:
    virtual ~Frames() = default;
    virtual QImage frame(double seconds, double tolerance, QSize box) = 0;
  };
  // What a build reads of a file before its frames; duration none when it
  // cannot be read.
  struct Probe {
    std::optional<double> duration;
    bool hasVideo = false;
  };

  // The neighbours the index calls; tests replace any of them.
  struct Services {
    std::function<bool()> isInstalled;
    std::function<std::optional<double>()> downloadProgress;
    std::function<void()> install;  // blocking; throws VisualSearchError
    // The failure install() would answer at once without trying; none when
    // an install may run.
    std::function<std::optional<QString>()> knownFailure;
    std::function<void()> warm;
    // One unit vector of 768 values per image; throws VisualSearchError.
    std::function<std::vector<std::vector<float>>(const QList<QImage>&)> embed;
    std::function<Probe(const QString& path)> probe;
    // The frames of a file; null when it has no picture that decodes. The
    // flag is raised when the index stops.
    std::function<std::unique_ptr<Frames>(const QString& path, CancelFlag stop)> open;
    PlaybackYield yield;
    QString directory;  // the sidecars' folder; created when missing
    std::chrono::milliseconds progressInterval{500};
  };
  // VisualModels, VisualEmbedder, the shared asset cache with a
  // ThumbnailReader per file, the player's flags, "<data>/visual-index".
  static Services defaultServices();

  // The index of the application (never destroyed); its worker stops with
  // the application object.
  static VisualIndex& shared();
  // The services the shared index is made with; before its first use only
  // (tests), later calls change nothing.
  static void prepareShared(Services services);
  explicit VisualIndex(Services services = defaultServices(), QObject* parent = nullptr);
  // Stops the worker and waits for it.
  ~VisualIndex() override;

  const Status& status() const { return status_; }
  int epoch() const { return epoch_; }
  const QString& directory() const { return services_.directory; }

  // Queues the local files, in order, that exist, have no sidecar and are
  // neither waiting nor being built, then starts the worker when none runs.
  void enqueue(const QList<QUrl>& urls);
  // Queues the project's videos: the clips' files by timeline start, then
  // the library's videos (no images), each once; files found indexed
  // before are skipped by a set lookup, with no file-system call. Warms the
  // models when the project has any video. Main thread.
  void ensure(const ProjectState& state);
  // The file's index from memory or its sidecar; null when it has none
  // (no sidecar, one of no frames, or a damaged one, which is set aside and
  // its file queued again). Any thread; blocking.
  std::shared_ptr<const FileIndex> index(const QUrl& url);

  // Where the file's sidecar is (or would be) in this index's folder.
  QString sidecarPath(const QUrl& url) const;
  // The shared index's sidecar of a file (whether or not it exists).
  static QUrl sidecarURL(const QUrl& url);

  // Whether a worker runs (tests).
  bool isWorking() const;
  // Entries of the memory cache (tests).
  qsizetype cached() const;
  // Stops the worker: a frame or batch under way ends, nothing more is taken
  // from the queue, and the call returns when the thread is idle. For the
  // end of the process; enqueue() does nothing afterwards.
  void stopWork();

 signals:
  void statusChanged();
  void epochChanged(int epoch);

 private:
  enum class Built { failed, nothing, written };

  void enqueue(const QList<QUrl>& urls, bool skipKnown);
  void startWorkerIfNeeded();
  void drain();
  Built build(const QUrl& url);
  void post(std::function<void()> onMain);
  void setStatus(const Status& status);
  void setAside(const QString& sidecar);

  Services services_;
  Status status_;
  int epoch_ = 0;
  QTimer poller_;  // the install's progress, on the main thread

  mutable QMutex queueMutex_;
  QList<QUrl> queue_;
  QSet<QString> queued_;  // paths waiting or being built
  QSet<QString> known_;   // paths found with a sidecar
  bool working_ = false;
  QString lastFailure_;  // the install's last error text, logged once

  mutable QMutex memoryMutex_;
  QHash<QString, std::shared_ptr<const FileIndex>> memory_;  // by sidecar path

  CancelFlag stop_;
  // One low-priority thread; its stop raises stop_.
  WorkerPool thread_{QStringLiteral("qor.visualIndex"), 1};
  CancelFlags::Held stopHeld_ = thread_.hold(stop_);
};
