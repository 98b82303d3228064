#pragma once
// The timeline clipboard: whole copies of clips as they stood in the
// document, with their absolute timeline positions, tracks and link ids.
// Paste works out where they land.

#include "Engine/Model/AudioClip.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/VideoClip.h"

#include <QList>

struct TimelineClipboard {
  QList<VideoClip> videos;
  QList<AudioClip> audio;
  QList<MotionClip> motions;

  bool isEmpty() const { return videos.isEmpty() && audio.isEmpty() && motions.isEmpty(); }
  bool operator==(const TimelineClipboard&) const = default;
};
