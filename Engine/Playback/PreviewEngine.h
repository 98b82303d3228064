#pragma once
// The live preview: renders the programme on a thread of its own
// ("com.qor.video.preview", 1 MiB stack) into the canvas's PreviewSurface.
// At every tick the thread reads the clock, snaps its time to a programme
// frame, keeps a decoded-frame stream open and positioned per footage layer
// near the playhead, gathers the picture of every visible layer (those
// hidden below a full-frame opaque layer are not asked), composes the frame
// with FrameComposer, fits it into the surface's drawable over black and
// presents it; then it sleeps until the next frame is due (at most 8 ms
// while the clock runs, 33 ms while paused) or until it is woken. Unchanged
// frames (same index, same pictures, nothing dirty) are not re-rendered, and
// a frame of stand-in pictures that only replaces the stand-ins of the same
// frame shown less than 0.1 s before waits (the catch-up after a jump).
// Quality drops to draft while frames run late (AdaptiveQuality).
//
// Thread contract. lock_ guards timeline_, surface_, dirty_ and streams_;
// it is held only for short copies and swaps, and across stream management
// (engine lock, then a stream's lock; never the reverse). Every outside
// writer takes lock_, changes its field, sets dirty_, releases lock_ and
// then signals wake_. The clock has its own lock, never held with lock_.
// Fields marked "render thread" are touched by that thread only. Public
// members may be called from any thread (the main thread in practice).

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Playback/AdaptiveQuality.h"
#include "Engine/Playback/PlaybackClock.h"
#include "Engine/Playback/PreviewTimeline.h"
#include "Engine/Playback/VideoStream.h"
#include "Platform/Preview/PreviewSurface.h"

#include <QHash>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <semaphore>
#include <vector>

class QThread;

class PreviewEngine {
 public:
  struct Options {
    // Without it nothing renders until renderOnce() is called (benchmarks
    // and tests that drive the ticks themselves).
    bool renderThread = true;
  };
  PreviewEngine() : PreviewEngine(Options{}) {}
  explicit PreviewEngine(Options options);
  ~PreviewEngine();
  PreviewEngine(const PreviewEngine&) = delete;
  PreviewEngine& operator=(const PreviewEngine&) = delete;

  // A new document snapshot to show (converted on the calling thread).
  void update(const ProjectState& state);
  // Media files changed underneath: every stream is dropped and reopened.
  void invalidateMedia();

  // The canvas hands its surface over (null takes it back); marks dirty.
  void setSurface(std::shared_ptr<PreviewSurface> surface);
  std::shared_ptr<PreviewSurface> surface() const;
  // Something visible changed: the next tick presents.
  void markDirty();
  // Set by every change until a tick with a surface has taken it.
  bool isDirty() const;

  // Written by the playback controller, read by the render thread.
  PlaybackClock& clock() { return clock_; }
  PreviewTimeline timeline() const;
  // The quality the last frame was drawn at (for tests and diagnostics).
  FrameComposer::Quality quality() const { return {headroom_.load()}; }
  int openStreams() const;

  // Replaces the snapshot directly (a timeline made elsewhere); marks dirty.
  void setTimeline(PreviewTimeline timeline);

  // The render services the next update() makes its timeline with (the
  // real ones until set; the playback controller adds its proxy store's
  // lookup). Any thread.
  void setServices(RenderServices services);
  std::shared_ptr<const RenderServices> services() const;

  // One tick on the calling thread, for an engine made without a render
  // thread. `exact`: every layer got the picture of its own source time
  // (the stream's picture that shows that time), not a stand-in.
  struct StepReport {
    bool presented = false;
    bool exact = false;
    long long index = 0;
  };
  StepReport renderOnce();

  // Where one tick looks: the programme frame index for clock time `t` at
  // `rate` (a running clock looks 1/120 s ahead in its direction), the
  // probe time, and `seconds`, the start of that frame on the grid of `fps`
  // (FrameGrid::of(fps), the time the export composes its frame of that
  // index at), never below 0.
  struct Tick {
    long long index = 0;
    double probe = 0;
    double seconds = 0;
  };
  static Tick frameAt(double t, double rate, double fps);
  // How long the render thread sleeps after a tick, in seconds.
  static double waitAfter(const Tick& tick, double rate, double fps);

 private:
  friend class PreviewEngineTestPeer;
  using Key = PreviewTimeline::Layer::Key;
  using StreamPtr = std::shared_ptr<VideoStream>;

  void wake();
  void loop();
  double step(StepReport* report = nullptr);  // returns the wait in seconds
  void manageStreams(const PreviewTimeline& timeline, double seconds, double rate);
  // `exact`: every layer got the picture of its own source time, not a
  // stand-in.
  void gather(const PreviewTimeline& timeline, double seconds, double rate, QList<QorLayer>& layers,
              std::vector<VideoFrame>& buffers, bool& exact);
  void present(const QList<QorLayer>& layers, const std::vector<VideoFrame>& buffers,
               const PreviewTimeline& timeline, double seconds, PreviewSurface& surface);

  PlaybackClock clock_;
  mutable std::mutex lock_;
  PreviewTimeline timeline_ = PreviewTimeline::empty();
  std::shared_ptr<const RenderServices> services_ = PreviewTimeline::standardServices();
  std::shared_ptr<PreviewSurface> surface_;
  bool dirty_ = true;
  QHash<Key, StreamPtr> streams_;

  std::counting_semaphore<1 << 30> wake_{0};
  std::atomic<bool> stopped_{false};
  QThread* thread_ = nullptr;

  // Render thread.
  bool wantsFullQualityFrame_ = false;
  AdaptiveQuality adaptive_;
  std::vector<VideoFrame> lastPresentedBuffers_;
  long long lastFrameIndex_ = std::numeric_limits<long long>::min();
  bool lastPresentedExact_ = true;  // the last present had every layer's own picture
  double lastPresentUptime_ = 0;    // when it ended
  double lastRate_ = 0;
  std::atomic<double> headroom_{FrameComposer::kFull.headroom};
};
