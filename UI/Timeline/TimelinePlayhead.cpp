#include "UI/Timeline/TimelinePlayhead.h"

#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <cmath>

StandInPlayhead::StandInPlayhead(const ProjectStore& store, QObject* parent)
    : TimelinePlayhead(parent), store_(store) {}

double StandInPlayhead::duration() const { return DocumentQueries::totalDuration(store_.state()); }

void StandInPlayhead::seek(double seconds) {
  setCurrentTime(FrameGrid::of(store_.state()).snapWithin(seconds, duration() + kSeekOvershoot));
}

void StandInPlayhead::scrub(double seconds) {
  setPlaying(false);
  setCurrentTime(FrameGrid::of(store_.state()).snapWithin(seconds, duration()));
}

void StandInPlayhead::togglePlayback() {
  if (playing_) {
    setPlaying(false);
    return;
  }
  const double d = duration();
  if (!(d > 0)) return;
  if (FrameGrid::of(store_.state()).atEnd(time_, d, 1.0 / 60)) setCurrentTime(0);
  setPlaying(true);
}

void StandInPlayhead::setCurrentTime(double seconds) {
  if (seconds == time_) return;
  time_ = seconds;
  emit currentTimeChanged(time_);
}

void StandInPlayhead::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  emit isPlayingChanged(playing_);
}
