#pragma once
// The preview's render quality: full (headroom 1.6) unless frames run late
// while the clock runs, then draft (0.8) for at least kMinDraftSeconds.
//
//   cost    wall time of composing and presenting one frame, seconds
//   budget  1 / fps
//   average frameCostEMA: the first cost, then 0.2 × cost + 0.8 × average
//   full → draft   while running (rate ≠ 0), average > 0.85 × budget
//   draft → full   while running, average < 0.35 × budget and more than
//                  kMinDraftSeconds in draft; or any paused tick (paused())
// All comparisons strict. The average survives pauses.
//
// Thread contract: owned and used by the render thread only.

#include "Engine/Composition/FrameComposer.h"

class AdaptiveQuality {
 public:
  static constexpr double kEnterDraft = 0.85;
  static constexpr double kLeaveDraft = 0.35;
  static constexpr double kMinDraftSeconds = 3.0;

  // After every presented frame; `uptime` is now.
  void adapt(double cost, double rate, double fps, double uptime);
  // A paused tick: back to full. True when that changed the quality.
  bool paused();

  const FrameComposer::Quality& quality() const { return quality_; }
  bool isDraft() const { return quality_.headroom == FrameComposer::kDraft.headroom; }
  double frameCostEMA() const { return frameCostEMA_; }

 private:
  FrameComposer::Quality quality_ = FrameComposer::kFull;
  double frameCostEMA_ = 0;
  double draftSince_ = 0;
};
