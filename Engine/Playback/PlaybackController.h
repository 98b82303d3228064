#pragma once
// The one player of the open project: the transport (play and pause, seek,
// scrub, J/L shuttle, previous and next edit), the playhead, and the
// programme's sound, which follows every revision of the document.
//
// Design note. Picture and sound share one time line. While the programme
// plays forward through a usable audio item, the audio player is the clock
// and the preview clock follows it; at every other moment (paused,
// scrubbing, seeking, swapping the sound, reverse shuttle, no playable
// sound: for example no audio device) the preview clock is pinned or runs
// on a manual clock from the system uptime. A 60 Hz ticker reads that clock
// while playing, publishes the playhead and stops exactly at the end.
//
// Sound follows the document: a structural change (Engine/Composition's
// structural key) schedules a rebuild of the audio composition after
// kRebuildDelayPlaying or kRebuildDelayPaused, each new change restarting
// the delay, so a burst of edits costs one build; a sound-only change (mix
// key) installs a new mix on the current item at once, with no rebuild and
// no pause.
//
// Times are timeline seconds. D below is max(duration, 0): the playhead may
// stand anywhere in [0, D + kSeekOvershoot]; the player and the preview are
// never sent beyond D. Every time the playhead is sought, scrubbed or
// stopped at lands on the document's frame grid (FrameGrid: the nearest
// frame start, within those limits), so a stop after a shuttle, a ruler
// click or a typed time shows the very frame the export writes there; only
// the running clock of playback lies between frames.
//
// Thread contract: main thread only, except the statics decoderBusy(),
// busySince(), lastTouchUptime() and waitWhilePlaying(), which background
// workers use from any thread.

#include "Engine/Composition/CompositionRecords.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Pacing/PlaybackActivity.h"
#include "Engine/Playback/PlaybackClock.h"
#include "Engine/Playback/PlayheadClock.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Platform/Audio/AudioPlayer.h"
#include "Platform/Cancel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

class ProjectStore;
class ProxyMedia;
class SourceIndexer;
class VisualIndex;

class PlaybackController : public QObject {
  Q_OBJECT

 public:
  // The published playhead may run this far past the programme's end.
  static constexpr double kSeekOvershoot = 30.0;
  // Toggling playback this close to the end starts again from 0; where a
  // frame of the document's grid is longer, less than one frame from the
  // end counts as the end (see atEnd()).
  static constexpr double kEndTolerance = 1.0 / 60.0;
  // The ticker stops playback this close to either end.
  static constexpr double kStopMargin = 0.0005;
  // Edit stepping steps past an edit the playhead stands this close to.
  static constexpr double kEditMargin = 0.02;
  static constexpr int kTickerIntervalMs = 16;  // ≈ 1/60 s
  static constexpr double kCoarseInterval = 0.25;
  static constexpr int kRebuildDelayPlayingMs = 500;
  static constexpr int kRebuildDelayPausedMs = 120;
  // The picture index is handed the document at most once per this long.
  static constexpr int kVisualEnsureMs = 500;
  // The attached sources are handed to their indexer at most once per this
  // long.
  static constexpr int kSourceEnsureMs = 2000;

  explicit PlaybackController(QObject* parent = nullptr);
  ~PlaybackController() override;

  // Follows the document of `store` (not owned; must outlive the controller);
  // each document it loads opens paused at 0 (a document keeps no playhead).
  void attach(ProjectStore& store);
  // The proxy service the controller drives (not owned; must outlive it;
  // none by default): every revision asks it for the document's proxies,
  // the preview's render services decode the proxies it has (none without
  // it), and each proxy it makes gives the preview the document again, so
  // the preview picks the proxy up. Set before attach().
  void setProxyMedia(ProxyMedia* proxies);
  // The subject mattes the preview draws behind-subject titles and
  // subject-masked effects with (the app's matte cache; none by default).
  // The preview never waits for one (RenderServices::SubjectMatte).
  void setSubjectMattes(RenderServices::SubjectMatte mattes);
  ProjectStore* store() const { return store_; }
  // The picture index the controller feeds (not owned; must outlive it;
  // none by default): the document's videos are handed to its ensure()
  // kVisualEnsureMs after a revision, once for all revisions meanwhile.
  void setVisualIndex(VisualIndex* index);
  // The indexer of attached sources the controller feeds (not owned; must
  // outlive it; none by default): the document's sources are handed to its
  // ensure() kSourceEnsureMs after a revision, once for all revisions
  // meanwhile.
  void setSourceIndexer(SourceIndexer* indexer);

  AudioPlayer& player() { return player_; }
  PlayheadClock& clock() { return clock_; }
  // The preview's clock (pinned, following the player, or manual).
  PlaybackClock& previewClock() { return previewClock_; }
  // The live preview, alive as long as the controller.
  PreviewEngine& engine() { return *engine_; }

  // The published playhead.
  double currentTime() const { return clock_.currentTime(); }
  // Where the player itself stands: the playhead, never past `duration`.
  double playerTime() const;
  bool isPlaying() const { return isPlaying_; }
  // The programme length of the last document revision seen; 0 without one.
  double duration() const { return duration_; }
  // The playhead, refreshed at most every kCoarseInterval while playing and
  // at every seek or stop.
  double coarseTime() const { return coarseTime_; }
  // 0 when stopped, else 1, 2, 4 or −1, −2, −4.
  float shuttleRate() const { return shuttleRate_; }
  // Uptime::now() of the last transport call (seek, scrub, toggle, pause,
  // shuttle).
  double lastInteractionUptime() const { return lastInteractionUptime_; }

  // The frame grid of the last document revision seen (30 fps before one).
  FrameGrid frameGrid() const { return grid_; }
  // The playhead on that grid: the frame start nearest currentTime(), which
  // itself lies between frames only while playback runs. Every time that
  // defaults to the playhead (the agent's placements and frame reads) takes
  // this one, so it lands on the frame a pause there would show.
  double playheadOnGrid() const { return grid_.snap(currentTime()); }
  // Whether the playhead stands at the programme's end (FrameGrid::atEnd):
  // less than one frame of the grid before it (at least kEndTolerance), on
  // the end's own frame or past it. A stop at the end may land up to half a
  // frame before it.
  bool atEnd() const { return grid_.atEnd(currentTime(), duration_, kEndTolerance); }

  // Negative times and NaN become 0; the playhead goes to the nearest frame,
  // at most kSeekOvershoot past `duration`, the player at most to `duration`.
  void seek(double to);
  // Continuous dragging: pauses, moves the playhead to the nearest frame
  // within [0, duration] and the picture with it; the player follows at the
  // next start or stop.
  void scrub(double to);
  // Stops when playing; otherwise, when the programme has a length, starts
  // at normal speed, first rewinding to 0 when the playhead is atEnd().
  // Does nothing on an empty programme.
  void togglePlayback();
  // Stops at the frame nearest to where the picture stands.
  void pause();
  // J (backward) and L (forward): repeated presses double the speed up to
  // 4; the opposite key restarts at 1 in its direction.
  void shuttle(bool forward);
  // Seek to the edit point before / after the playhead, stepping past one
  // within kEditMargin. Nothing happens without such a point.
  void goToPreviousEdit(const ProjectState& state);
  void goToNextEdit(const ProjectState& state);
  // 0, every clip's start and end, and the programme's end; sorted, unique.
  static QList<double> nearestEditPoints(const ProjectState& state);

  // Rebuilds the sound at once, for media files that changed underneath.
  void reloadMedia();

  // Background decoders' yield to playback (any thread).
  static bool decoderBusy() { return PlaybackActivity::decoderBusy(); }
  static double lastTouchUptime() { return PlaybackActivity::lastTouchUptime(); }
  // Uptime::now() when decoderBusy() last turned true; 0 before the first.
  static double busySince() { return PlaybackActivity::busySince(); }
  // Waits, in 300 ms steps, while playback runs, for at most 300 s of
  // continuous playback; returns early when `cancel` is set.
  static QCoro::Task<void> waitWhilePlaying(CancelFlag cancel = {});

 signals:
  // After reloadMedia() reopened the media.
  void mediaReloaded();
  void currentTimeChanged(double seconds);
  void isPlayingChanged(bool playing);
  void durationChanged(double seconds);
  void coarseTimeChanged(double seconds);

 private:
  friend class PlaybackControllerTestPeer;

  void stateChanged();
  void start(float rate);
  void stop(std::optional<double> at = std::nullopt);
  void startTicker();
  void tick();
  void setPlaying(bool playing);
  void setCoarseTime(double seconds);
  void stampInteraction();
  double clampD(double t) const;
  void wakePreview();
  void followPlayerIfStill(bool wasPlaying, float rate);

  // Sound (the audio rebuild).
  void scheduleAudioRebuild();
  void rebuildAudio();
  QCoro::Task<void> runRebuild(ProjectState state, qint64 key, CancelFlag cancel);
  void watchForFailure(const AudioPlayerItemPtr& item);

  ProjectStore* store_ = nullptr;
  ProxyMedia* proxies_ = nullptr;
  VisualIndex* visualIndex_ = nullptr;
  QTimer visualEnsure_;
  SourceIndexer* sourceIndexer_ = nullptr;
  QTimer sourceEnsure_;
  AudioPlayer player_;
  std::unique_ptr<PreviewEngine> engine_ = std::make_unique<PreviewEngine>();
  PlaybackClock& previewClock_ = engine_->clock();  // the engine owns it; only we write it
  PlayheadClock clock_;
  bool isPlaying_ = false;
  double duration_ = 0;
  FrameGrid grid_;
  double coarseTime_ = 0;
  double lastCoarseUptime_ = 0;
  double lastInteractionUptime_ = 0;
  float shuttleRate_ = 0;
  QTimer ticker_;
  QTimer pendingRebuild_;
  std::optional<CancelFlag> rebuildTask_;
  std::optional<qint64> lastStructuralKey_;
  std::optional<qint64> lastMixKey_;
  QList<CompositionBuilder::AudioAssignment> lastAudioAssignments_;
  std::shared_ptr<Composition> lastComposition_;
  QMetaObject::Connection itemStatusObservation_;
  int rebuildsStarted_ = 0;  // builds begun, for tests
};
