#pragma once
// The motion inspector in its first form: the header and the timing card
// with the "duration" row (0.5 to 20 s). Main thread only.

#include "Engine/Motion/MotionClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"

class InspectorHeader;
class QorSliderRow;

class MotionInspector : public ClipInspector {
  Q_OBJECT

 public:
  MotionInspector(InspectorEnvironment env, const MotionClip& motion, QWidget* parent = nullptr);
  void refresh(const InspectorRouting::Route& route) override;
  const MotionClip& motion() const { return motion_; }
  QorSliderRow* durationRow() const { return duration_; }
  InspectorHeader* header() const { return header_; }

 private:
  InspectorEnvironment env_;
  MotionClip motion_;
  InspectorHeader* header_;
  QorSliderRow* duration_;
};
