#include "UI/Timeline/MotionResize.h"

#include "Design/Timecode.h"
#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <cmath>

namespace {

double lengthOf(const ProjectState& s, const QUuid& id) {
  const qsizetype i = s.motions.indexOfId(id);
  return i < 0 ? 0.0 : s.motions[i].duration();
}

}  // namespace

MotionResize::MotionResize(ProjectStore& store, EditorUIState& ui, const QUuid& id,
                           EditorOps::TrimEdge edge)
    : store_(store), ui_(ui), id_(id), edge_(edge), base_(store.state()) {
  hScrollAtStart_ = ui_.viewport().hScroll();
  ui_.autoscroller().begin(&ui_.viewport());
  cursorOwner_ = QStringLiteral("motionResize.") + id_.toString(QUuid::WithoutBraces) +
                 (edge == EditorOps::TrimEdge::leading ? QStringLiteral(".leading")
                                                       : QStringLiteral(".trailing"));
  ui_.cursors().set(Qt::SizeHorCursor, cursorOwner_);
}

MotionResize::~MotionResize() {
  if (!ended_) finish();
}

void MotionResize::change(qreal translationX, QPointF viewportPoint) {
  if (ended_ || base_.motions.indexOfId(id_) < 0) return;
  const qreal pps = std::max<qreal>(ui_.pixelsPerSecond(), 1e-9);
  const double delta = (ui_.viewport().hScroll() - hScrollAtStart_ + translationX) / pps;
  ProjectState next = base_;
  EditorOps::applyMotionResize(id_, edge_, delta, next);
  store_.setState(next);
  const double now = lengthOf(store_.state(), id_);
  const double d = now - lengthOf(base_, id_);
  ui_.dragReadout().show((d < 0 ? u'-' : u'+') + Timecode::format(std::abs(d), kReadoutFps),
                         Timecode::format(now, kReadoutFps), viewportPoint.x(), viewportPoint.y());
}

void MotionResize::finish() {
  if (ended_) return;
  ended_ = true;
  store_.commitLive(base_);
  ui_.cursors().clear(cursorOwner_);
  ui_.autoscroller().end();
  if (ui_.dragReadout().info()) ui_.dragReadout().hide();
}
