#include "Engine/Playback/PlaybackController.h"

PlaybackController::PlaybackController(QObject* parent) : QObject(parent) {}

void PlaybackController::attach(ProjectStore& store) { store_ = &store; }
