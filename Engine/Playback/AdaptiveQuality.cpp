#include "Engine/Playback/AdaptiveQuality.h"

void AdaptiveQuality::adapt(double cost, double rate, double fps, double uptime) {
  const double budget = 1.0 / fps;
  frameCostEMA_ = frameCostEMA_ == 0 ? cost : 0.2 * cost + 0.8 * frameCostEMA_;
  if (rate == 0) return;
  if (quality_.headroom == FrameComposer::kFull.headroom) {
    if (frameCostEMA_ > kEnterDraft * budget) {
      quality_ = FrameComposer::kDraft;
      draftSince_ = uptime;
    }
  } else if (quality_.headroom == FrameComposer::kDraft.headroom) {
    if (frameCostEMA_ < kLeaveDraft * budget && uptime - draftSince_ > kMinDraftSeconds)
      quality_ = FrameComposer::kFull;
  }
}

bool AdaptiveQuality::paused() {
  if (quality_.headroom == FrameComposer::kFull.headroom) return false;
  quality_ = FrameComposer::kFull;
  return true;
}
