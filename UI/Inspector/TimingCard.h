#pragma once
// The header and timing card the motion and text inspectors open with: the
// header, then a page whose first card is "timing" with one duration row.

#include "UI/Inspector/InspectorEnvironment.h"
#include "UI/Inspector/InspectorPage.h"

#include <QUuid>

#include <functional>

class InspectorHeader;
class QorSliderRow;

namespace TimingCard {

struct Built {
  InspectorHeader* header = nullptr;
  InspectorPage* page = nullptr;
  QorSliderRow* duration = nullptr;
};

// `upper` is the duration's upper bound in seconds, `neutral` its
// double-click value, `fallback` the value read when the clip is gone.
// `before`, when given, adds the cards that come ahead of "timing".
Built build(ClipInspector& self, const InspectorEnvironment& env, const QUuid& motionID,
            const QString& name, const QString& kind, double upper, double neutral, double fallback,
            const std::function<void(InspectorPage&)>& before = {});

}  // namespace TimingCard
