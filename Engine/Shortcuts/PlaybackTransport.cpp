#include "Engine/Shortcuts/PlaybackTransport.h"

double PlaybackTransport::currentTime() const { return 0; }
void PlaybackTransport::togglePlayback() {}
void PlaybackTransport::shuttle(bool) {}
void PlaybackTransport::pause() {}
void PlaybackTransport::seek(double) {}
void PlaybackTransport::goToPreviousEdit(const ProjectState&) {}
void PlaybackTransport::goToNextEdit(const ProjectState&) {}
