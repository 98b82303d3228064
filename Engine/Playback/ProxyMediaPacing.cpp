#include "Engine/Playback/ProxyMediaPacing.h"

#include "Engine/Playback/PlaybackController.h"
#include "Platform/Uptime.h"

#include <QThread>

#include <cmath>

ProxyMediaPacing ProxyMediaPacing::player() {
  ProxyMediaPacing p;
  p.playing = [] { return PlaybackController::decoderBusy(); };
  p.playingSince = [] { return PlaybackController::busySince(); };
  p.lastTouch = [] { return PlaybackController::lastTouchUptime(); };
  p.now = [] { return Uptime::now(); };
  p.sleep = [](double seconds) { QThread::usleep((unsigned long)std::llround(seconds * 1e6)); };
  return p;
}

void ProxyMediaPacing::beforeFrame() const {
  auto stopped = [this] { return stop && stop(); };
  // Playback first: nothing is made while the player plays, up to a limit.
  while (!stopped() && playing && playing() && now && playingSince &&
         now() - playingSince() <= kLongestPlaying)
    sleep(kPlayingStep);
  if (stopped()) return;
  // The user is at the transport: every picture waits a little.
  if (now && lastTouch && now() - lastTouch() < kTouchWindow) sleep(kTouchStep);
}

void ProxyMediaPacing::Progress::operator()(double fraction) {
  const double t = pacing_.now ? pacing_.now() : 0;
  if (t - last_ <= kProgressInterval) return;
  last_ = t;
  if (report_) report_(fraction);
}
