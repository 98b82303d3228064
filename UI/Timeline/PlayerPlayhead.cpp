#include "UI/Timeline/PlayerPlayhead.h"

#include "Engine/Playback/PlaybackController.h"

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

void PlayerPlayhead::scrub(double seconds) { player_.scrub(seconds); }

void PlayerPlayhead::togglePlayback() { player_.togglePlayback(); }
