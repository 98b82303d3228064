#pragma once
// What background workers read of playback, from any thread: whether the
// player's decoders are busy, since when, and when the transport was last
// touched. The playback controller writes them; nothing here knows it.
//
// Thread contract: any thread (relaxed atomics).

namespace PlaybackActivity {

bool decoderBusy();
// Uptime seconds when decoderBusy() last turned true; 0 before the first.
double busySince();
// Uptime seconds of the last transport touch; 0 before the first.
double lastTouchUptime();

// The controller's writes (uptime seconds).
void setDecoderBusy(bool busy);
void setBusySince(double at);
void setLastTouch(double at);

}  // namespace PlaybackActivity
