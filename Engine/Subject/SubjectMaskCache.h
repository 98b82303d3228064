#pragma once
// The shared cache of subject mattes: per-frame grey mattes of a footage
// file for a matte mode (and a subject index, none: all subjects), handed
// out by source time and made on the device when missing.
//
// Mattes are held in memory (a pixel budget of 335,544,320 and at most 900
// ticks listed per series), read from the store on disk (MatteStore) and
// baked with the segmenter (MatteSegmenter): single frames on demand
// while the preview plays, three seconds ahead of the playhead, whole clip
// ranges in the background, and exact frames on the caller's thread for
// export. Tracked modes ("track:") are never baked here; while one is
// missing, a prompt naming a person falls back to the person matte.
//
// A range bake reads its frames in order and hands them to a run of the
// segmenter (MatteSegmenter::Sequence), which finds the people every few
// frames and follows them between; the rest of each frame's segmentation
// runs on the frame pool.
//
// Frames are segmented upright (the file's display matrix applied) and at
// most 540 pixels high; a matte is Format_Grayscale8 of that size, which the
// caller stretches onto the upright picture.
//
// A frame the segmenter finds no subject in has no matte; it is recorded as
// done (MatteStore's empty marker), answers as no matte and is not
// segmented again.
//
// Work runs on five thread pools: "qor.subjectmask.vision" (on-demand
// frames, one thread), "qor.subjectmask.disk" (prefetches and PNG writes),
// "qor.subjectmask.bake" (the project scan and normal range bakes, one
// thread), "qor.subjectmask.bakepool" (the frames of range bakes) and
// "qor.subjectmask.urgent" (bake-ahead and user-initiated range bakes).
// At most two segmentations run at once in the whole process, whatever
// asks for them. A range bake waits only for its own frames and, when
// normal, holds its next frame back while an urgent bake runs; a frame on
// the frame pool never waits for other work of the pools. The shared cache
// stops its pools when the application object goes; any other cache stops
// them when destroyed. Stopping raises the range bakes' cancel flags first,
// so no worker waits for work the stop dropped.
//
// Bakes announce their progress on the notification hub as
// `kMattesChanged` (payload: the source QUrl) when a range bake is
// accepted, every 10 frames of it and when it ends (delivered on the main
// thread, at once when the bake was asked for there); `bakeStatus` says
// where a range stands.
//
// Tests replace the shared cache through `useSharedForTesting`, or make a
// cache of their own with a stand-in segmenter and store folder.
//
// Thread contract: every member may be called from any thread. One mutex
// guards the tables and is never held across decoding, file work or
// segmentation.

#include "Engine/Composition/RenderServices.h"
#include "Engine/Model/SubjectMaskMode.h"
#include "Engine/Subject/MatteSegmenter.h"
#include "Engine/Subject/MatteStore.h"
#include "Platform/CancelFlags.h"
#include "Platform/Vision/SubjectSegmenter.h"
#include "Platform/Workers.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct ProjectState;

class SubjectMaskCache {
 public:
  using Mode = SubjectMaskMode;
  using Series = MatteStore::Series;
  // The queue a bake runs on; only userInitiated is urgent.
  enum class Priority { background, utility, userInitiated };
  // Fraction 0…1 of a bake done; called on a worker thread (a caller that
  // needs its own thread moves there itself), at once for a tracked mode.
  using Progress = std::function<void(double)>;

  static constexpr const char* kMattesChanged = "qor.subjectMattesChanged";
  static constexpr int kTicksPerSecond = 30;
  // Coverage above which a range counts as baked (ensureBaked, the agent's
  // matte preparation).
  static constexpr double kBaked = 0.98;
  static constexpr int kMaxTicksPerSeries = 900;
  static constexpr qint64 kPixelBudget = 335'544'320;

  struct Range {
    QUrl url;
    qint64 fromTick = 0;
    qint64 toTick = 0;
    Mode mode;
    std::optional<int> subjectIndex;
    bool operator==(const Range&) const = default;
  };

  struct Options {
    QString storeRoot;                // empty: <data>/mattes
    MatteSegmenter::Segment segment;  // empty: MatteSegmenter::standard()
    // Range bakes' runs of frames; empty: MatteSegmenter::standardSequence()
    // where `segment` is empty too, else range bakes call `segment` frame
    // by frame.
    MatteSegmenter::Sequence sequence = {};
  };

  SubjectMaskCache();
  explicit SubjectMaskCache(Options options);
  virtual ~SubjectMaskCache();
  SubjectMaskCache(const SubjectMaskCache&) = delete;
  SubjectMaskCache& operator=(const SubjectMaskCache&) = delete;

  static SubjectMaskCache& shared();
  // Tests: makes `cache` the shared one (not owned); null restores the real
  // one.
  static void useSharedForTesting(SubjectMaskCache* cache);

  // Bakes every missing tick of `url` between the source times `from` and
  // `to` (seconds, rounded outward to ticks) in the background; returns at
  // once. A range that is empty or not finite is ignored; a range of the
  // same file, mode and subject being baked already is not asked again (its
  // progress is never called). A tracked mode bakes nothing and reports 1.
  virtual void prebake(const QUrl& url, double from, double to, const Mode& mode,
                       std::optional<int> subjectIndex = std::nullopt,
                       Priority priority = Priority::utility, Progress progress = {});

  // The ranges accepted for baking so far, in request order.
  QList<Range> scheduled() const;

  // [floor(from · 30), ceil(to · 30)]; nothing for a range that is empty,
  // reversed or not finite.
  static std::optional<std::pair<qint64, qint64>> ticks(double from, double to);

  // The matte at a source time, or the nearest within 2 ticks in memory;
  // never segments, never waits. Missing ones are fetched from disk or baked
  // ahead in the background.
  QImage matte(const QUrl& url, double sourceTime, const Mode& mode,
               std::optional<int> subjectIndex = std::nullopt);
  // The matte of exactly this frame: from memory or disk, else segmented
  // from `upright` (the decoded frame, upright) on this thread.
  // `upright` is asked for only when the frame must be segmented.
  using UprightFrame = std::function<QImage()>;
  QImage exactMatte(const QUrl& url, double sourceTime, const Mode& mode,
                    std::optional<int> subjectIndex, const UprightFrame& upright);
  QImage exactMatte(const QUrl& url, double sourceTime, const Mode& mode,
                    std::optional<int> subjectIndex, const QImage& upright) {
    return exactMatte(url, sourceTime, mode, subjectIndex, [&upright] { return upright; });
  }
  // Schedules an on-demand bake of this frame from `upright` unless it is
  // known or being baked; at most 4 at a time. Returns at once.
  void requestIfNeeded(const QUrl& url, double sourceTime, const Mode& mode,
                       std::optional<int> subjectIndex, const UprightFrame& upright);
  void requestIfNeeded(const QUrl& url, double sourceTime, const Mode& mode,
                       std::optional<int> subjectIndex, const QImage& upright) {
    requestIfNeeded(url, sourceTime, mode, subjectIndex, [&upright] { return upright; });
  }
  // Starts the range bakes the document needs: subject-masked effects and
  // motion clips behind the subject of the footage under them.
  void ensureBaked(const ProjectState& state);
  // Fraction 0…1 of the ticks of a source range that have a matte, among
  // those that have a frame (footage below 30 frames a second leaves ticks
  // without one); 1 for a reversed range.
  double coverage(const QUrl& url, double from, double to, const Mode& mode,
                  std::optional<int> subjectIndex = std::nullopt);

  // Where the mattes of a source range stand.
  struct BakeStatus {
    bool baking = false;        // a range bake of the series is queued or running
    double done = 0;            // coverage(), 0…1
    bool subjectFound = false;  // some frame of the range has a matte
    // Baked, nothing baking, and no frame of the range holds a subject.
    bool nothingFound() const { return !baking && !subjectFound && done > kBaked; }
    bool operator==(const BakeStatus&) const = default;
  };
  BakeStatus bakeStatus(const QUrl& url, double from, double to, const Mode& mode,
                        std::optional<int> subjectIndex = std::nullopt);

  // The mattes composed frames draw with (RenderServices::subjectMatte of
  // the player's, the exporter's and frame capture's compositions),
  // answered by the shared cache of the moment: exact frames (export, frame
  // capture) get the matte of that very frame;
  // the preview gets what is held and asks for the missing frame to be
  // baked, never waiting.
  static RenderServices::SubjectMatte renderProvider();

  // The people, faces and foreground objects of an upright picture.
  static SubjectSegmenter::Detection detect(const QImage& upright);
  // Whether a normalised prompt names a person ("the man", "her face").
  static bool isPersonPrompt(const QString& prompt);

  // Store and memory, for writers of mattes (the tracker) and tests.
  Series series(const QUrl& url, const Mode& mode, std::optional<int> subjectIndex);
  QString sourceKey(const QUrl& url);
  void remember(const QImage& matte, const Series& series, qint64 tick);
  // Writes the tick's matte; a failure is kept for writeFailure().
  void writeToDisk(const QImage& matte, const Series& series, qint64 tick);
  // Why the last matte written for `url`'s file (any series) could not be
  // saved, in words; nullopt when it was saved or nothing was written. A
  // range bake writes its frames before its progress reaches 1, so its
  // caller reads here how they went. Mattes that could not be saved are
  // still held in memory and baked again after a restart.
  std::optional<QString> writeFailure(const QUrl& url);
  QImage readFromDisk(const Series& series, qint64 tick) const;
  QSet<qint64> ticksOnDisk(const Series& series);
  // The ticks known to have no subject (marked on disk or baked so).
  QSet<qint64> emptyTicks(const Series& series);
  QList<qint64> memoryTicks(const Series& series) const;
  QImage nearestInMemory(const Series& series, qint64 tick, int tolerance);
  const MatteStore::Store& store() const { return store_; }

  // The frame as segmented: at most 540 pixels high, aspect kept; null for
  // a picture 1 pixel high or less.
  static QImage downscaledCopy(const QImage& image);

  // Tests: waits until no work is queued or running (false on timeout).
  bool waitForIdle(int timeoutMs);
  // The most segmentations seen running at once in this process.
  static int peakSegmentations();

  // Stops the pools: the range bakes' cancel flags are raised, queued work
  // is dropped, running work ends early. Returns when no work runs.
  void stop();

 private:
  // The threads of the bake and urgent pools: the cores, two at least.
  static int poolCores();
  struct Job;
  bool startBake(const QUrl& url, qint64 a, qint64 b, const Mode& mode,
                 std::optional<int> subjectIndex, bool urgent, Progress progress);
  void runRange(const std::shared_ptr<Job>& job);
  void bakeAhead(const QUrl& url, const Series& series, qint64 tick);
  void prefetch(const Series& series, qint64 from, int count, const QSet<qint64>& available);
  // Where a baked matte is written: on the disk pool, or on this thread.
  enum class Write { queued, here };
  QImage bake(const QImage& copy, const Series& series, qint64 tick, Write write = Write::queued);
  QImage bake(const MatteSegmenter::Finish& segmentation, const Series& series, qint64 tick,
              Write write);
  void markEmptyOnDisk(const Series& series, qint64 tick);
  void noteWrite(const Series& series, const MatteStore::Written& written);
  void listDisk(const Series& series);
  void announce(const QUrl& url) const;
  QString memoryKey(const Series& series, qint64 tick) const;
  QImage inMemory(const QString& key) const;
  void forgetOnDisk(const Series& series, qint64 tick);

  MatteStore::Store store_;
  // Before segment_: made from the options before their segment moves.
  MatteSegmenter::Sequence sequence_;
  MatteSegmenter::Segment segment_;

  mutable QMutex mutex_;
  QList<Range> scheduled_;
  QCache<QString, QImage> memory_;
  QHash<QString, QList<qint64>> memoryTicks_;
  QHash<QString, QSet<qint64>> diskTicks_;
  QHash<QString, QSet<qint64>> emptyTicks_;  // no subject found
  QSet<QString> listed_;                     // series whose folder was read
  QHash<QString, int> bakingSeries_;         // range bakes queued or running
  QHash<QString, QSet<qint64>> frameless_;   // ticks the footage has no frame for
  QSet<QString> inFlight_;
  QSet<QString> loading_;
  QSet<QString> baking_;
  int urgentBakes_ = 0;
  // Woken when the last urgent bake ends and on stop(): normal range bakes
  // hold their frames back while an urgent one runs.
  QWaitCondition urgentDone_;
  // Woken when a frame of a range bake ends and on stop().
  QWaitCondition frameDone_;
  struct Keyed {
    qint64 size = -1;
    qint64 modified = 0;
    QString key;
  };
  QHash<QString, Keyed> sourceKeys_;
  QHash<QString, QString> writeFailures_;  // by source key: the last failed write

  std::atomic<bool> stopping_{false};
  // The range bakes' flags; before the pools, whose jobs unregister them.
  CancelFlags bakes_;
  WorkerPool visionQueue_{QStringLiteral("qor.subjectmask.vision"), 1, QThread::HighPriority};
  WorkerPool diskQueue_{QStringLiteral("qor.subjectmask.disk"), 2};
  WorkerPool bakeQueue_{QStringLiteral("qor.subjectmask.bake"), 1};
  WorkerPool bakePool_{QStringLiteral("qor.subjectmask.bakepool"), poolCores()};
  WorkerPool urgentQueue_{QStringLiteral("qor.subjectmask.urgent"), poolCores(),
                          QThread::HighPriority};
};
