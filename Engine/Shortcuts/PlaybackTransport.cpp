#include "Engine/Shortcuts/PlaybackTransport.h"

#include "Engine/Playback/PlaybackController.h"

double PlaybackTransport::currentTime() const { return player_.currentTime(); }
void PlaybackTransport::togglePlayback() { player_.togglePlayback(); }
void PlaybackTransport::shuttle(bool forward) { player_.shuttle(forward); }
void PlaybackTransport::pause() { player_.pause(); }
void PlaybackTransport::seek(double seconds) { player_.seek(seconds); }
void PlaybackTransport::goToPreviousEdit(const ProjectState& state) {
  player_.goToPreviousEdit(state);
}
void PlaybackTransport::goToNextEdit(const ProjectState& state) { player_.goToNextEdit(state); }
