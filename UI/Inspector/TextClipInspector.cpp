#include "UI/Inspector/TextClipInspector.h"

#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TimingCard.h"

TextClipInspector::TextClipInspector(InspectorEnvironment env, const MotionClip& motion,
                                     QSet<QUuid> targetIDs, QWidget* parent)
    : ClipInspector(parent), env_(env), motion_(motion), targetIDs_(std::move(targetIDs)) {
  auto built = TimingCard::build(*this, env, motion.id, motion.name, QStringLiteral("text"), 30, 5,
                                 MotionDuration::kTextFallback);
  header_ = built.header;
  duration_ = built.duration;
}

void TextClipInspector::refresh(const InspectorRouting::Route& route) {
  if (route.motion) {
    motion_ = *route.motion;
    header_->setTitle(motion_.name);
  }
  duration_->update();
}
