#include "UI/Inspector/MotionInspectors.h"

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QVBoxLayout>

namespace {

// Header, then a page with the timing card holding the duration row.
QorSliderRow* build(ClipInspector& self, InspectorEnvironment env, const MotionClip& motion,
                    const QString& kind, double upper, double neutral, double fallback,
                    InspectorHeader** header) {
  auto* column = new QVBoxLayout(&self);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  *header = new InspectorHeader(env.ui, motion.name, kind, &self);
  column->addWidget(*header);
  auto* page = new InspectorPage(&self);
  column->addWidget(page, 1);
  auto* timing = new InspectorCard;
  timing->addRow(new CardTitle(QStringLiteral("timing")));
  QorSliderRow::Options o;
  o.label = QStringLiteral("duration");
  o.lower = 0.5;
  o.upper = upper;
  o.format = QStringLiteral("%.1fs");
  o.neutral = neutral;
  auto* row = new QorSliderRow(o, MotionDuration::binding(env.store, motion.id, fallback));
  timing->addRow(row);
  page->addCard(timing);
  return row;
}

}  // namespace

MotionInspector::MotionInspector(InspectorEnvironment env, const MotionClip& motion,
                                 QWidget* parent)
    : ClipInspector(parent), env_(env), motion_(motion) {
  duration_ = build(*this, env, motion, QStringLiteral("motion"), 20, motion.spec.durationSeconds,
                    MotionDuration::kMotionFallback, &header_);
}

void MotionInspector::refresh(const InspectorRouting::Route& route) {
  if (!route.motion) return;
  motion_ = *route.motion;
  header_->setTitle(motion_.name);
  duration_->setBinding(
      MotionDuration::binding(env_.store, motion_.id, MotionDuration::kMotionFallback));
  duration_->update();
}

TextClipInspector::TextClipInspector(InspectorEnvironment env, const MotionClip& motion,
                                     QSet<QUuid> targetIDs, QWidget* parent)
    : ClipInspector(parent), env_(env), motion_(motion), targetIDs_(std::move(targetIDs)) {
  duration_ = build(*this, env, motion, QStringLiteral("text"), 30, 5,
                    MotionDuration::kTextFallback, &header_);
}

void TextClipInspector::refresh(const InspectorRouting::Route& route) {
  if (route.motion) {
    motion_ = *route.motion;
    header_->setTitle(motion_.name);
  }
  duration_->update();
}
