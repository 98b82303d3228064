#pragma once
// The text inspector in its first form: the header and the timing card with
// the "duration" row (0.5 to 30 s). The duration changes only the clip the
// inspector was built for, not the other clips it targets. Main thread only.

#include "Engine/Motion/MotionClip.h"
#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"

class InspectorHeader;
class QorSliderRow;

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
