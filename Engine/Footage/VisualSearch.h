#pragma once
// Search by picture over the frame index of library files, and the least
// form of the index of attached sources.
//
// A query phrase is embedded by the text encoder and scored against every
// indexed frame of each file (one matrix-vector product per file: rows and
// query are unit vectors, so a score is their cosine up to the rounding of
// the half-precision store). Per file, frames within kFloorBelowBest of the
// file's best score form spans: neighbours no more than kGapIntervals
// intervals apart join one span, which runs from half an interval before
// its first frame (not below 0) to half an interval after its last (not
// past the file's duration) and lasts at least kShortestSpan; a span's
// score and peak are those of its best frame (the earliest of equal ones).
// Over all files the spans are ranked, those below max(0.35 × best, 0.035)
// dropped.
//
// SourceIndexer makes the videos of attached sources (drives, cloud folders,
// folders browsed without importing) searchable the same way: in the
// background it samples each candidate file (SourceIndexRules) with
// SourceLook and keeps the vectors in the source's SourceStore.
//
// Design note. ensure() queues sources (one entry a root path) and starts
// the drain, one at a time, on the indexer's thread "qor.sourceIndex". The
// drain installs the models when they are missing (a failure drops the
// queue; the next ensure() asks again, and the models try once per cause), gives every queued
// source its coarse pass (8 frames a file), then each of them its dense pass (48), and repeats
// while sources arrived meanwhile. A pass scans the source (MediaSources::scan, newest first),
// resets the source's progress from what the store holds, and runs workers (threads
// "qor.sourceIndex", at most 8) over the files not yet complete at its level: width() of them at
// first, more at each check every 2 s while the width grows and files are
// left. A worker waits before each file while paced (SourceIndexRules::pace:
// 0.3 s steps while busy, 5 s while held), then reuses a copy's frames from
// the store or samples the file. A file with no picture to sample is
// recorded empty, so no later pass tries it until it changes; any other
// failure (the encoder, the models, a write) leaves it for the next pass.
// Both count as skipped. A coarse pass of 20 files or more tells the chat
// ("qor.agentWhisper"). hurry() makes the workers more and less patient for
// a while (an agent search waits on them).
//
// A source is known by its root path. progress() restarts with each pass
// of a source; coverage() counts done + skipped of its latest pass, and for
// a source with no pass since launch what its store holds for the files as
// they are now (a file changed while qor was closed counts as not done).
//
// Thread contract: VisualSearch's functions and SourceIndexer::search run
// on any thread (search blocks for the text encoding and sidecar or store
// reads). The indexers are QObjects of the main thread: progress, epoch and
// isRunning change there only (the drain and workers post to it without
// waiting). ensure, hurry, coverage, files and width may be called from any
// thread; lock_ guards pending_, worker_, hurryUntil_, scans_ and lastFailure_ and is
// never held while another lock is taken or across a wait.

#include "Engine/Footage/SourceLook.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualModels.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Sources/MediaSources.h"
#include "Platform/Cancel.h"
#include "Platform/MachineState.h"
#include "Platform/Result.h"
#include "Platform/Workers.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace VisualSearch {

inline constexpr float kFloorBelowBest = 0.03f;
inline constexpr double kGapIntervals = 1.6;
inline constexpr double kShortestSpan = 0.5;
inline constexpr float kShareOfBest = 0.35f;
inline constexpr float kLowestScore = 0.035f;

// A matched stretch of one file, in source seconds (0 <= start, start +
// kShortestSpan <= end).
struct Hit {
  QUrl url;
  double start = 0;
  double end = 0;
  float score = 0;
  double peakTime = 0;  // source second of the best frame
  bool operator==(const Hit&) const = default;
};

// The spans of one file for a query vector of 768 values, best first
// (equal scores in time order), at most `perFile`.
QList<Hit> spans(const std::vector<float>& query, const VisualFileIndex& index, const QUrl& url,
                 int perFile);
// The same from frames already scored: `count` scores and times, the
// sampling interval and the file's duration.
QList<Hit> spans(const float* scores, const float* times, qsizetype count, double interval,
                 double duration, const QUrl& url, int perFile);

// All files' spans ranked: best first (equal scores keep their order),
// those below max(kShareOfBest × best, kLowestScore) dropped, at most
// `limit`.
QList<Hit> rank(QList<Hit> hits, int limit);

// The query's unit vector of 768 values from `embed`, checked; throws
// VisualSearchError.
std::vector<float> queryVector(const QString& query,
                               const std::function<std::vector<float>(const QString&)>& embed);

// The neighbours search() calls; tests replace them.
struct Seams {
  // One unit vector of 768 values; throws VisualSearchError.
  std::function<std::vector<float>(const QString&)> embedText;
  // A file's index; null when it has none.
  std::function<std::shared_ptr<const VisualFileIndex>(const QUrl&)> index;
};
// The text encoder and the shared index.
Seams defaultSeams();

// The best `limit` hits of the query among the indexed frames of `urls`, at
// most `perFile` from one file, best first. Files without an index give
// nothing. Throws VisualSearchError when the query cannot be embedded.
QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile);
QList<Hit> search(const QString& query, const QList<QUrl>& urls, int limit, int perFile,
                  const Seams& seams);
// A search (this one or SourceIndexer's) for callers in other modules: the
// hits `searching` returns, or what it threw as QorError::of makes it (a
// VisualSearchError's description, kind hostedFailed). Runs on the caller's
// thread.
Result<QList<Hit>> answered(const std::function<QList<Hit>()>& searching);

}  // namespace VisualSearch

// The picture index of attached sources (see the design note above).
class SourceIndexer : public QObject {
  Q_OBJECT
  Q_PROPERTY(int epoch READ epoch NOTIFY epochChanged)
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

 public:
  static constexpr int kCoarse = 8;
  static constexpr int kDense = 48;
  static constexpr int kMostWorkers = 8;
  static constexpr double kWidthCheck = 2.0;  // seconds between a pass's width checks

  // One source's latest pass: candidates complete at the coarse and the
  // dense level, candidates in all, files that failed in this pass, and why
  // the last file whose frames could not be stored failed (a full disk), in
  // words; empty when none.
  struct Progress {
    int done = 0, dense = 0, total = 0, skipped = 0;
    QString unsaved;
    bool operator==(const Progress&) const = default;
  };
  struct Coverage {
    qint64 done = 0, total = 0;
    bool operator==(const Coverage&) const = default;
  };

  // The neighbours the indexer calls; tests replace any of them.
  struct Services {
    std::function<QList<MediaSources::File>(const MediaSource&)> scan;
    // One file's frames; throws VisualSearchError (noPicture: nothing to
    // sample) or CancelledError when the flag is raised.
    std::function<SourceLook::Looked(const QString& path, int frames, const CancelFlag& stop)> look;
    // A query's unit vector of 768 values; throws VisualSearchError.
    std::function<std::vector<float>(const QString&)> embedText;
    std::function<bool()> isInstalled;
    std::function<void()> install;  // blocking; throws VisualSearchError
    MachineState::Readers machine;
    std::function<int()> processors;
    std::function<bool()> playing;      // playback runs
    std::function<double()> lastTouch;  // uptime seconds of the last transport touch
    std::function<double()> now;        // uptime seconds
    std::function<void(QString)> note;  // a line for the chat
    // One wait of the drain or a worker, in seconds; none: a real wait,
    // which ends early when the indexer stops.
    std::function<void(double)> wait;
  };
  // MediaSources::scan, SourceLook with its own services, the encoders and
  // models, the system's thermal and power readers, the processor count,
  // the player's flags, Uptime and "qor.agentWhisper".
  static Services defaultServices();

  // The indexer of the application (never destroyed); its threads stop with
  // the application object.
  static SourceIndexer& shared();
  // The services the shared indexer is made with (and search() embeds its
  // query with); before its first use only (tests).
  static void prepareShared(Services services);
  explicit SourceIndexer(Services services = defaultServices(), QObject* parent = nullptr);
  // Stops the threads and waits for them.
  ~SourceIndexer() override;

  int epoch() const { return epoch_; }
  // By root path; a source with no pass since launch has no entry.
  const QHash<QString, Progress>& progress() const { return progress_; }
  // A drain runs.
  bool isRunning() const { return isRunning_; }

  // Queues the sources whose root folder exists (one entry a path among
  // those waiting) and starts the drain when none runs.
  void ensure(const QList<MediaSource>& sources);
  // Hurried until `seconds` from now (never earlier than already).
  void hurry(double seconds);
  bool isHurried() const;
  // Over the sources: done + skipped and total of their latest passes; a
  // source with no pass since launch adds what its store holds, as
  // storedProgress() counts it over files() (scanned when not listed yet).
  Coverage coverage(const QList<MediaSource>& sources);
  // The candidates of `scanned` (a scan of `source`) and those the source's
  // store holds complete for the files as scanned (same size and time) at
  // the coarse and the dense level; no skipped. `todo`, when given, gets
  // the candidates not complete at the level of `frames`.
  static Progress storedProgress(const MediaSource& source,
                                 const QList<MediaSources::File>& scanned, int frames,
                                 QList<MediaSources::File>* todo);
  // The latest scan of the source; scanned now (on the caller's thread)
  // when there is none.
  QList<MediaSources::File> files(const MediaSource& source);
  // Workers a pass runs now.
  int width(bool hurried) const;

  // The best `limit` hits of the query in the stores of `sources` whose
  // folder exists, at most `perFile` a file, ranked as VisualSearch::rank.
  // Throws VisualSearchError when the query cannot be embedded.
  static QList<VisualSearch::Hit> search(const QString& query, const QList<MediaSource>& sources,
                                         int limit, int perFile);
  // The same with the text encoder given.
  static QList<VisualSearch::Hit> searchWith(
      const QString& query, const QList<MediaSource>& sources, int limit, int perFile,
      const std::function<std::vector<float>(const QString&)>& embedText);

  // A drain or a worker thread is alive (tests).
  bool isWorking() const;
  // Stops the threads: a file under way ends, nothing more is taken, and the
  // call returns when they are idle. For the end of the process; ensure()
  // does nothing afterwards.
  void stopWork();

 signals:
  void epochChanged(int epoch);
  void progressChanged();
  void isRunningChanged(bool running);

 private:
  struct PassQueue;
  void drain();
  void sweep(const MediaSource& source, int frames);
  void work(PassQueue& queue, const MediaSource& source, int frames);
  void lookAt(const MediaSources::File& file, int frames, const MediaSource& source);
  bool paced();  // false when stopped while waiting
  // Sleeps `seconds`, less when the indexer stops or `until` turns true.
  void pause(double seconds, const std::function<bool()>& until = {});
  void wake();
  void post(std::function<void()> onMain);

  Services services_;
  int epoch_ = 0;
  QHash<QString, Progress> progress_;
  bool isRunning_ = false;

  mutable std::mutex lock_;
  QList<MediaSource> pending_;
  bool worker_ = false;
  QString lastFailure_;     // the models' last failure, logged once; guarded by lock_
  double hurryUntil_ = -1;  // uptime seconds
  QHash<QString, QList<MediaSources::File>> scans_;

  CancelFlag stop_;
  std::mutex waitLock_;
  std::condition_variable woken_;
  // Their stop raises stop_: the file under way ends, the queued jobs run
  // and end at once.
  WorkerPool drainThread_;
  WorkerPool workerThreads_;
};
