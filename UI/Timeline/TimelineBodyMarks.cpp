// Transition marks of the timeline body's video lanes: the chip under the
// pointer, its tooltip, its menu and its options popover.

#include "Design/HoverEases.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipHandles.h"
#include "UI/Timeline/DissolveOptions.h"
#include "UI/Timeline/RulerLayout.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TransitionMarks.h"

#include <QMenu>

using namespace TimelineBodyGeometry;

std::optional<Transition> TimelineBody::transitionAt(QPointF w) const {
  if (!mainArea().contains(w) || w.y() < kLanesTop) return std::nullopt;
  const QPointF l = toLanes(w);
  const QList<TransitionMarks::Mark> marks = TransitionMarks::marks(store_.state(), metrics_);
  for (qsizetype i = marks.size() - 1; i >= 0; --i)  // the last drawn lies on top
    if (marks[i].chipHit.contains(l)) {
      for (const Transition& t : store_.state().transitions)
        if (t.id == marks[i].id) return t;
    }
  return std::nullopt;
}

QString TimelineBody::toolTipAt(QPointF w) const {
  if (const auto marker = markerAt(w)) return RulerLayout::markerToolTip(marker->name);
  if (const auto mark = transitionAt(w)) return TransitionMarks::tooltip(mark->duration);
  if (const auto handle = handleAt(w); handle && handle->kind == HandleHit::Kind::fade)
    return QStringLiteral("Audio fade");
  return {};
}

void TimelineBody::updateTransitionHover(QPointF w) {
  std::optional<QUuid> hovered;
  if (gesture_ == Gesture::none)
    if (const auto mark = transitionAt(w)) hovered = mark->id;
  if (hovered != hoveredTransition_) {
    hoveredTransition_ = hovered;
    chipHover_->setHovered(hovered ? std::optional(hovered->toString()) : std::nullopt);
  }
}

QRect TimelineBody::chipArea(const QUuid& id) const {
  for (const Transition& t : store_.state().transitions) {
    if (t.id != id) continue;
    const QRectF chip = TransitionMarks::mark(t, metrics_).chip;
    const QPointF offset(mainArea().left() - viewport_.hScroll(), kLanesTop - viewport_.vScroll());
    // Grown by its hover scale and its shadow.
    const qreal grow = chip.width() * (TransitionMarks::kHoverScale - 1) / 2 + 4;
    return chip.translated(offset).adjusted(-grow, -grow, grow, grow + 1).toAlignedRect();
  }
  return {};
}

std::unique_ptr<QMenu> TimelineBody::transitionMenu(const QUuid& id) {
  auto menu = std::make_unique<QMenu>();
  for (double choice : TransitionMarks::kChoices) {
    QAction* a = menu->addAction(TransitionMarks::lengthTitle(choice));
    connect(a, &QAction::triggered, this,
            [this, id, choice] { TransitionMarks::setDuration(store_, id, choice); });
  }
  menu->addSeparator();
  QAction* remove = menu->addAction(QStringLiteral("Remove dissolve"));
  connect(remove, &QAction::triggered, this,
          [this, id] { EditorOps::removeTransition(id, store_); });
  return menu;
}

void TimelineBody::openDissolveOptions(const Transition& transition) {
  if (dissolveOptions_) dissolveOptions_->close();
  const TransitionMarks::Mark mark = TransitionMarks::mark(transition, metrics_);
  const QPointF offset(mainArea().left() - viewport_.hScroll(), kLanesTop - viewport_.vScroll());
  const QRect anchor = mark.frame.translated(offset).toAlignedRect();
  dissolveOptions_ = new DissolveOptions(store_, transition, this);
  dissolveOptions_->popupBelow(QRect(mapToGlobal(anchor.topLeft()), anchor.size()));
}
