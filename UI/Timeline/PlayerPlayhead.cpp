#include "UI/Timeline/PlayerPlayhead.h"

#include "Engine/Playback/PlaybackController.h"

#include <algorithm>

PlayerPlayhead::PlayerPlayhead(PlaybackController& player, QObject* parent)
    : TimelinePlayhead(parent), player_(player) {
  connect(&player_, &PlaybackController::currentTimeChanged, this,
          &TimelinePlayhead::currentTimeChanged);
  connect(&player_, &PlaybackController::isPlayingChanged, this,
          &TimelinePlayhead::isPlayingChanged);
}

double PlayerPlayhead::currentTime() const { return player_.currentTime(); }
bool PlayerPlayhead::isPlaying() const { return player_.isPlaying(); }
void PlayerPlayhead::seek(double seconds) { player_.seek(seconds); }

void PlayerPlayhead::scrub(double seconds) {
  player_.pause();
  // NaN goes to 0 like the player's own seek does.
  const double t = seconds > 0 ? seconds : 0;
  player_.seek(std::min(t, player_.duration()));
}

void PlayerPlayhead::togglePlayback() { player_.togglePlayback(); }
