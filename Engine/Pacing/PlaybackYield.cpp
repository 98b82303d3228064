#include "Engine/Pacing/PlaybackYield.h"

#include "Engine/Pacing/PlaybackActivity.h"
#include "Platform/Uptime.h"

#include <QCoroTimer>
#include <QThread>

PlaybackYield PlaybackYield::player() {
  PlaybackYield y;
  y.busy = [] { return PlaybackActivity::decoderBusy(); };
  y.busySince = [] { return PlaybackActivity::busySince(); };
  y.now = [] { return Uptime::now(); };
  return y;
}

PlaybackYield PlaybackYield::playerAndTouch(double quiet) {
  PlaybackYield y = player();
  y.longest = kForever;
  y.lastTouch = [] { return PlaybackActivity::lastTouchUptime(); };
  y.touchQuiet = quiet;
  return y;
}

bool PlaybackYield::holding() const {
  if (lastTouch && now && now() - lastTouch() < touchQuiet) return true;
  if (!busy || !busy()) return false;
  if (!now || !busySince) return true;
  return now() - busySince() <= longest;
}

QCoro::Task<void> PlaybackYield::wait(CancelFlag cancel) const {
  // Copies: the caller's value may go before a sleep ends.
  const PlaybackYield self = *this;
  while (!cancel.isCancelled() && self.holding()) co_await QCoro::sleepFor(self.step);
}

bool PlaybackYield::block(const CancelFlag& cancel) const {
  while (!cancel.isCancelled() && holding()) {
    if (sleep)
      sleep(step);
    else
      QThread::msleep(static_cast<unsigned long>(step.count()));
  }
  return !cancel.isCancelled();
}
