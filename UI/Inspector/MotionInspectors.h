#pragma once
// The motion and text inspectors in their first form: the header and the
// timing card with the "duration" row (0.5 to 20 s for a motion clip, 0.5 to
// 30 s for a text clip). The text inspector's duration changes only the
// clip it was built for, not the other clips it targets. Their layer,
// style and refinement controls come with the motion inspectors' own work.
// Main thread only.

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

class TextClipInspector : public ClipInspector {
  Q_OBJECT

 public:
  TextClipInspector(InspectorEnvironment env, const MotionClip& motion, QSet<QUuid> targetIDs,
                    QWidget* parent = nullptr);
  void refresh(const InspectorRouting::Route& route) override;
  const MotionClip& motion() const { return motion_; }
  const QSet<QUuid>& targetIDs() const { return targetIDs_; }
  QorSliderRow* durationRow() const { return duration_; }
  InspectorHeader* header() const { return header_; }

 private:
  InspectorEnvironment env_;
  MotionClip motion_;
  QSet<QUuid> targetIDs_;
  InspectorHeader* header_;
  QorSliderRow* duration_;
};
