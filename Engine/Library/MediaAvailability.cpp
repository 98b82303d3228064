#include "Engine/Library/MediaAvailability.h"

MediaAvailability& MediaAvailability::shared() {
  static MediaAvailability s;
  return s;
}

void MediaAvailability::configure(ProjectStore& store, PlaybackController& playback) {
  store_ = &store;
  playback_ = &playback;
}
