#include "Engine/Playback/PlaybackYield.h"

#include "Engine/Playback/PlaybackController.h"
#include "Platform/Uptime.h"

#include <QCoroTimer>

PlaybackYield PlaybackYield::player() {
  PlaybackYield y;
  y.busy = [] { return PlaybackController::decoderBusy(); };
  y.busySince = [] { return PlaybackController::busySince(); };
  y.now = [] { return Uptime::now(); };
  return y;
}

bool PlaybackYield::holding() const {
  if (!busy || !busy()) return false;
  if (!now || !busySince) return true;
  return now() - busySince() <= kLongest;
}

QCoro::Task<void> PlaybackYield::wait(CancelFlag cancel) const {
  // Copies: the caller's value may go before a sleep ends.
  const PlaybackYield self = *this;
  while (!cancel.isCancelled() && self.holding()) co_await QCoro::sleepFor(self.step);
}
