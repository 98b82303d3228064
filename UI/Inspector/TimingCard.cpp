#include "UI/Inspector/TimingCard.h"

#include "UI/Inspector/InspectorCard.h"
#include "UI/Inspector/InspectorHeaders.h"
#include "UI/Inspector/MotionDuration.h"
#include "UI/Inspector/QorSliderRow.h"

#include <QVBoxLayout>

namespace TimingCard {

Built build(ClipInspector& self, const InspectorEnvironment& env, const QUuid& motionID,
            const QString& name, const QString& kind, double upper, double neutral, double fallback,
            const std::function<void(InspectorPage&)>& before) {
  Built built;
  auto* column = new QVBoxLayout(&self);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  built.header = new InspectorHeader(env.ui, name, kind, &self);
  column->addWidget(built.header);
  built.page = new InspectorPage(&self);
  column->addWidget(built.page, 1);
  if (before) before(*built.page);
  auto* timing = new InspectorCard;
  timing->addRow(new CardTitle(QStringLiteral("timing")));
  QorSliderRow::Options o;
  o.label = QStringLiteral("duration");
  o.lower = 0.5;
  o.upper = upper;
  o.format = QStringLiteral("%.1fs");
  o.neutral = neutral;
  built.duration = new QorSliderRow(o, MotionDuration::binding(env.store, motionID, fallback));
  timing->addRow(built.duration);
  built.page->addCard(timing);
  return built;
}

}  // namespace TimingCard
