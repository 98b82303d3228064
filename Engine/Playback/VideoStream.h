#pragma once
// The decoded pictures of one media file for the live preview: the render
// thread asks for the picture at a source time at every tick and gets an
// answer at once, never waiting for a decoder. Behind that call a worker
// decodes forward ahead of the target (three to six pictures of lookahead)
// and backward in windows of 24 frame durations before it (reverse play,
// stepping back while parked), through a SampleDecoder, into a time-sorted
// cache with a byte budget of its own.
//
// Times are seconds on the file's presentation timeline (clip source
// times); "now" is Uptime::now(). tol = min(frameDuration / 4, 2 ms).
//
// A forward run (rate ≥ 0) keeps of its own pictures only the back window
// (13 frame durations before the target, what the parked check looks for)
// up to its head, and the nearest picture on either side of that span (the
// stand-ins while it catches up): a scrub, jumping on at every tick, holds
// some twenty pictures a stream, whatever the group of pictures it decodes
// through. The run then starts where what it keeps starts: a target moved
// back before that is sought anew. Pictures of backward windows are left
// to the budget.
//
// Budget: each stream holds at most budgetBytes() of pictures: 6 % of the
// physical memory, clamped to 192 MiB … 1 GiB, a quarter of that while the
// system is short of memory. Eviction takes the picture farthest from the
// target first, and spares the lookahead the forward run just decoded and
// the target's own picture while anything else is left; when only those
// remain and the cache is still over budget, the lookahead goes too
// (farthest first), so the budget holds whatever the picture size and
// however far ahead the run decoded. One picture always stays.
//
// A still image file is the media layer's one-picture track: the decoder
// hands out its one picture once, turned, at 0 s with a duration without
// end, so the cached picture is the exact answer at every time (handed out
// with the asked time) and the worker, having reached the track's end,
// decodes nothing more.
//
// A target past the last picture is run to, never sought again and again:
// the "ran far ahead" tests measure the target limited to the last
// picture's time.
//
// Thread contract. Every mutable field is guarded by lock_, which is held
// only for bookkeeping, never while anything is opened or decoded. Callers
// (the preview's render thread, or any thread) use the public members.
// The loader and the worker run on the stream pool, at most one worker per
// stream (`working_`). The pool holds poolThreadLimit() threads (the cores
// this process may use, at least two): every worker drives a decoder that
// threads of its own (decoderThreads()), so more streams than cores queue
// rather than add threads and their heap arenas. A pool thread ends
// kPoolExpiryMs after its last job. When the last one has ended, every
// stream rests: it closes its decoder (and the decoder's picture pool and
// threads; the next request opens and seeks anew) and keeps only the
// pictures from 13 frame durations before its target (what the parked
// check looks for) to its run's head, and the picture that shows the target
// wherever it starts (a still's one picture at 0 s); a parked stream keeps
// what it holds. Then the heap's free pages are handed back to the system.
// A paused target (frame() or prefetch() at the same time, rate 0) held
// for kParkedRestSeconds with its picture cached and no worker running
// parks its stream, and so does parkIfUnused() on a stream nobody asked
// for that long: it keeps only the picture at its target and the one right
// after it (a step forward), closes its decoder on the pool and, the last
// of such closes, hands the heap's free pages back; while parked, asking
// again for the same time decodes nothing (a paused preview asks at every
// tick). Any other time or a running rate unparks it: it decodes anew from
// a seek.
// Work and decoded pictures of an older generation (before invalidate()) are dropped. Lock order:
// stream lock, then the asset cache's lock; the registry lock is never held with a stream lock.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/VideoFrame.h"

#include <QList>
#include <QSizeF>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class SampleDecoder;

class VideoStream : public std::enable_shared_from_this<VideoStream> {
 public:
  struct Frame {
    double pts = 0;        // presentation time, source seconds
    double duration = 0;   // seconds
    VideoFrame buffer;     // carries `pts` as its source time
    qint64 bytes = 0;      // counted against the budget
    bool forward = false;  // decoded by a forward run (else by a backward window)
  };
  enum class LoadState { idle, loading, ready, failed };

  // Opens nothing yet; registers the stream for memory-pressure trims.
  static std::shared_ptr<VideoStream> create(QUrl url);
  ~VideoStream();
  VideoStream(const VideoStream&) = delete;
  VideoStream& operator=(const VideoStream&) = delete;

  // The picture for source time `t` at playback `rate` (< 0 reverse, 0
  // paused): the exact cached picture, else the nearest cached one within
  // 2 s (a stand-in), else a null frame. Never blocks on decoding; steers
  // the worker. A picture is exact for the times [pts, pts + duration),
  // matched within tol: a time within tol before a picture's start is that
  // picture's, and so no longer the one before it.
  struct Answer {
    VideoFrame picture;
    bool exact = false;  // the picture of `t` itself, not a stand-in
  };
  Answer answer(double t, double rate);
  VideoFrame frame(double t, double rate) { return answer(t, rate).picture; }
  // Gets ready for `t` without asking for a picture.
  void prefetch(double t);

  const QUrl& url() const { return url_; }
  AffineTransform preferredTransform() const;
  QSizeF displaySize() const;  // 0 × 0 until loaded
  double lastUsedUptime() const;
  LoadState loadState() const;

  // Parks the stream at its last target when it has not been asked
  // anything (frame() or prefetch()) for `after` seconds and no worker
  // runs: a layer hidden below another (kParkedRestSeconds), or a clip the
  // playhead's window has left (0: at once).
  void parkIfUnused(double after = kParkedRestSeconds);
  // Whether the stream is parked now.
  bool parked() const;

  // Forgets everything decoded; the next request decodes anew. The loaded
  // track facts stay.
  void invalidate();

  // Per-stream budget now, in bytes.
  static qint64 budgetBytes();
  // A memory-pressure event: true for warning or critical (every live
  // stream is trimmed to the quarter budget at once), false for normal.
  static void memoryPressureEvent(bool underPressure);

  static constexpr int kPoolExpiryMs = 5000;
  static constexpr double kParkedRestSeconds = 1.5;
  // The stream pool's most threads, and how many are alive now.
  static int poolThreadLimit();
  static int poolThreadsAlive();
  // Each stream decoder's threads: the cores this process may use (not the
  // machine's), one to four.
  static int decoderThreads();
  // Every stream not working rests (see above); the pool's last thread
  // calls it as it ends.
  static void poolIdled();

  // Tests: a fixed budget (none: the machine's), and the uptime source.
  static void setBudgetOverride(std::optional<qint64> bytes);
  static void setUptimeSource(std::function<double()> uptime);
  // Tests: what runs when the pool's last thread has ended (none: the
  // release of the heap's free pages).
  static void setIdleRelease(std::function<void()> release);

 private:
  friend class VideoStreamTestPeer;
  enum class JobKind { none, seek, forward, backward };
  struct Job {
    JobKind kind = JobKind::none;
    double time = 0;
  };
  struct Window {
    double start = 0;
    double end = 0;
  };

  explicit VideoStream(QUrl url);

  double tol() const;
  bool ensureLoadedLocked();
  int lastAtOrBeforeLocked(double t) const;  // index, or −1
  bool isExactLocked(int index, double t) const;
  bool targetExactLocked(double t) const;
  int countAheadLocked(double t) const;
  bool hasFrameLocked(double before) const;
  double earliestCachedRunLocked(double from) const;
  void insertLocked(Frame frame);
  void dropForwardSurplusLocked();
  void trimToBudgetLocked();
  void removeAtLocked(int index);

  void kickLocked();
  Job nextJobLocked() const;
  bool seekNeededLocked() const;
  // `t` limited to the last picture's time (duration − one frame).
  double reachableLocked(double t) const;
  void work(uint64_t generation);
  void seek(double t, const std::shared_ptr<SampleDecoder>& decoder, uint64_t generation);
  void runForward(const std::shared_ptr<SampleDecoder>& decoder, uint64_t generation);
  void runBackward(double end, const std::shared_ptr<SampleDecoder>& decoder, uint64_t generation);
  void receiveLocked(double pts, double duration, VideoFrame frame, bool forward);
  void decoderFailedLocked();
  void restLocked();
  // Parks the stream (see above): with `now`, only once its paused target
  // has been held for kParkedRestSeconds with its picture cached and no
  // worker running; true while it is parked.
  bool parkLocked(std::optional<double> now);
  // `track` none: the file has no picture (or did not load).
  void loaded(uint64_t generation, std::optional<AssetTrack> track, double duration,
              double frameDuration, AffineTransform transform, QSizeF display);

  const QUrl url_;
  mutable std::mutex lock_;
  // Loaded facts.
  std::optional<AssetTrack> track_;  // what the decoder reads
  double frameDuration_ = 1.0 / 30;
  double assetDuration_ = 0;
  LoadState loadState_ = LoadState::idle;
  double failedAt_ = 0;
  AffineTransform preferredTransform_;
  QSizeF displaySize_;
  // The cache: ascending pts, no two within tol.
  QList<Frame> frames_;
  qint64 cachedBytes_ = 0;
  std::optional<Frame> lastDelivered_;
  // The worker.
  std::shared_ptr<SampleDecoder> decoder_;
  double decoderBackoffUntil_ = 0;
  bool working_ = false;
  uint64_t generation_ = 0;
  bool cursor_ = false;  // the forward lane is positioned for the current run
  double runStart_ = -1;
  double runTarget_ = -1;
  double head_ = -1;
  bool atEnd_ = false;
  bool deliveredSinceSeek_ = false;
  double lastProgressUptime_ = 0;
  std::optional<double> backTarget_;
  double backFloor_ = -1;
  QList<Window> backCovered_;  // at most 64, oldest first
  // Requests.
  double target_ = 0;
  double lastUsedUptime_ = 0;
  double lastRequestUptime_ = 0;
  double lastRate_ = 0;
  std::optional<double> parkedAt_;  // the paused target the stream is parked at
};
