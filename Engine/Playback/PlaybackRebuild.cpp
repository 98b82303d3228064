// PlaybackController: the programme's sound kept in step with the document.
#include "Engine/Composition/AudioGain.h"
#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Log.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {

// A rebuild re-seeks when the playhead moved this far during the swap.
constexpr double kSwapSeekSlack = 0.05;

bool usable(const AudioPlayerItemPtr& item) {
  return item && item->status() != AudioPlayerItem::Status::failed;
}

}  // namespace

void PlaybackController::scheduleAudioRebuild() {
  pendingRebuild_.start(isPlaying_ ? kRebuildDelayPlayingMs : kRebuildDelayPausedMs);
}

void PlaybackController::rebuildAudio() {
  if (!store_) return;
  const ProjectState state = store_->state();
  const qint64 key = CompositionBuilder::structuralKey(state);
  if (rebuildTask_) rebuildTask_->cancel();
  rebuildTask_.reset();
  if (state.clips.isEmpty() && state.motions.isEmpty() && state.audio.isEmpty()) {
    disconnect(itemStatusObservation_);
    player_.replaceCurrentItem(nullptr);
    lastStructuralKey_.reset();
    lastMixKey_.reset();
    lastComposition_.reset();
    lastAudioAssignments_.clear();
    if (isPlaying_) stop(0.0);
    previewClock_.pin(currentTime());
    return;
  }
  CancelFlag cancel;
  rebuildTask_ = cancel;
  runRebuild(state, key, cancel);
}

QCoro::Task<void> PlaybackController::runRebuild(ProjectState state, qint64 key,
                                                 CancelFlag cancel) {
  QPointer<PlaybackController> self(this);
  ++rebuildsStarted_;
  CompositionBuilder::Built built = co_await CompositionBuilder::build(state, {false, false});
  if (!self || cancel.isCancelled()) co_return;
  if (store_ && CompositionBuilder::structuralKey(store_->state()) != key) co_return;

  auto item = std::make_shared<AudioPlayerItem>(built.composition, built.audioMix);
  const double t = currentTime();
  const bool wasPlaying = isPlaying_;
  const float rate = shuttleRate_;
  // The picture holds still while the sound is swapped.
  previewClock_.pin(std::min(t, std::max(duration_, 0.0)));
  watchForFailure(item);
  player_.replaceCurrentItem(item);
  connect(item.get(), &AudioPlayerItem::didPlayToEnd, this, [this, raw = item.get()] {
    if (player_.currentItem().get() == raw && isPlaying_) stop(duration_);
  });
  lastStructuralKey_ = key;
  lastMixKey_ = CompositionBuilder::mixKey(state);
  lastAudioAssignments_ = built.audioAssignments;
  lastComposition_ = built.composition;

  const double target = std::clamp(t, 0.0, std::max(DocumentQueries::totalDuration(state), 0.0));
  player_.seek(target);
  if (cancel.isCancelled() || player_.currentItem() != item || !wasPlaying || !isPlaying_)
    co_return;
  if (rate <= 0 || !usable(item)) {
    // Reverse shuttle, or no playable sound: the picture goes on by the
    // manual clock from the playhead (held above while swapping).
    previewClock_.runManually(std::min(currentTime(), std::max(duration_, 0.0)),
                              double(shuttleRate_));
    co_return;
  }
  if (std::abs(currentTime() - target) > kSwapSeekSlack)
    player_.seek(std::min(currentTime(), std::max(duration_, 0.0)), 1.0 / 60, 1.0 / 60);
  player_.playImmediately(rate);
  previewClock_.followPlayer();
}

void PlaybackController::watchForFailure(const AudioPlayerItemPtr& item) {
  disconnect(itemStatusObservation_);
  itemStatusObservation_ = connect(
      item.get(), &AudioPlayerItem::statusChanged, this,
      [this, raw = item.get()](AudioPlayerItem::Status status) {
        if (status != AudioPlayerItem::Status::failed) return;
        // Playback goes on by the manual clock while there is no sound.
        if (isPlaying_ && player_.currentItem().get() == raw && !previewClock_.manual() &&
            !previewClock_.override())
          previewClock_.runManually(clampD(previewClock_.now().time), double(shuttleRate_));
        const QString why =
            raw->errorDescription().isEmpty() ? QStringLiteral("unknown") : raw->errorDescription();
        // Without an output device a rebuild cannot help (it would fail
        // again at once, for ever): the manual clock keeps time, and the
        // next structural change or media reload tries again.
        if (!AudioPlayer::hasOutputDevice()) {
          Log::outputLine(QStringLiteral("qor"),
                          QStringLiteral("audio item failed (%1); playing without sound").arg(why));
          return;
        }
        Log::outputLine(QStringLiteral("qor"),
                        QStringLiteral("audio item failed (%1); rebuilding").arg(why));
        QTimer::singleShot(0, this, [this, raw] {
          if (player_.currentItem().get() != raw) return;
          lastStructuralKey_.reset();
          rebuildAudio();
        });
      });
}
