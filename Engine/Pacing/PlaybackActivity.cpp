#include "Engine/Pacing/PlaybackActivity.h"

#include <atomic>

namespace PlaybackActivity {
namespace {

std::atomic<bool> gBusy{false};
std::atomic<double> gBusySince{0};
std::atomic<double> gLastTouch{0};

}  // namespace

bool decoderBusy() { return gBusy.load(std::memory_order_relaxed); }
double busySince() { return gBusySince.load(std::memory_order_relaxed); }
double lastTouchUptime() { return gLastTouch.load(std::memory_order_relaxed); }

void setDecoderBusy(bool busy) { gBusy.store(busy, std::memory_order_relaxed); }
void setBusySince(double at) { gBusySince.store(at, std::memory_order_relaxed); }

void setLastTouch(double at) { gLastTouch.store(at, std::memory_order_relaxed); }

}  // namespace PlaybackActivity
