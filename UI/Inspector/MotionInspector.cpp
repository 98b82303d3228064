#include "UI/Inspector/MotionInspector.h"

#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TimingCard.h"

MotionInspector::MotionInspector(InspectorEnvironment env, const MotionClip& motion,
                                 QWidget* parent)
    : ClipInspector(parent), env_(env), motion_(motion) {
  auto built = TimingCard::build(*this, env, motion.id, motion.name, QStringLiteral("motion"), 20,
                                 motion.spec.durationSeconds, MotionDuration::kMotionFallback);
  header_ = built.header;
  duration_ = built.duration;
}

void MotionInspector::refresh(const InspectorRouting::Route& route) {
  if (!route.motion) return;
  motion_ = *route.motion;
  header_->setTitle(motion_.name);
  duration_->setBinding(
      MotionDuration::binding(env_.store, motion_.id, MotionDuration::kMotionFallback));
  duration_->update();
}
