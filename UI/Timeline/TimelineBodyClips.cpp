// Clip blocks of the timeline body under the pointer: hit-testing, the
// click that selects and the body drag that moves or duplicates.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Motion/MotionScenes.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipDrag.h"
#include "UI/Timeline/ClipSelection.h"
#include "UI/Timeline/ClipSlip.h"
#include "UI/Timeline/ClipTrim.h"
#include "UI/Timeline/MotionResize.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <QKeyEvent>

#include <cmath>

using namespace TimelineBodyGeometry;

QRectF TimelineBody::clipRect(const LaneItemIndex::Item& item) const {
  return ClipBlockPainter::blockRect(item, store_.state(), metrics_)
      .translated(mainArea().left() - viewport_.hScroll(), kLanesTop - viewport_.vScroll());
}

std::optional<LaneItemIndex::Item> TimelineBody::clipAt(QPointF w) const {
  if (!mainArea().contains(w) || w.y() < kLanesTop) return std::nullopt;
  const QList<LaneItemIndex::Item>& items = builtItems();
  for (auto it = items.crbegin(); it != items.crend(); ++it)  // the last drawn lies on top
    if (clipRect(*it).contains(w)) return *it;
  return std::nullopt;
}

void TimelineBody::clipGestureMoved(QPointF w, QPointF global, Qt::KeyboardModifiers modifiers) {
  if (!pressedClip_) return;
  const QPointF translation = global - pressGlobal_;
  if (slip_) {
    slip_->change(translation.x(), w - QPointF(mainArea().left(), kLanesTop));
    return;
  }
  if (!clipDrag_) {
    if (std::hypot(translation.x(), translation.y()) < ClipDrag::kThreshold) return;  // a click
    const ProjectState& state = store_.state();
    const LaneItemIndex::Item& item = *pressedClip_;
    const bool locked =
        item.kind == LaneItemIndex::Kind::audio
            ? DocumentQueries::isLockedAudioTrack(state, state.audio[item.index].track)
            : DocumentQueries::isLockedVideoTrack(state, item.kind == LaneItemIndex::Kind::video
                                                             ? state.clips[item.index].track
                                                             : state.motions[item.index].track);
    if (locked) {  // a locked block offers no drag: the press stays a click
      pressedClip_.reset();
      gesture_ = Gesture::none;
      return;
    }
    if (item.kind == LaneItemIndex::Kind::video && modifiers.testFlag(Qt::MetaModifier)) {
      slip_ = std::make_unique<ClipSlip>(store_, ui_, item.id, mediaLength(state, item.id));
      slip_->change(translation.x(), w - QPointF(mainArea().left(), kLanesTop));
      return;
    }
    clipDrag_ = std::make_unique<ClipDrag>(store_, ui_, item, modifiers, playhead_.currentTime());
  }
  clipDrag_->change(translation, modifiers, w - QPointF(mainArea().left(), kLanesTop));
}

void TimelineBody::clipGestureEnded(Qt::KeyboardModifiers modifiers) {
  if (slip_) {
    std::unique_ptr<ClipSlip> slip = std::move(slip_);
    slip->finish();
    return;
  }
  if (clipDrag_) {
    std::unique_ptr<ClipDrag> drag = std::move(clipDrag_);
    drag->finish();
    return;
  }
  if (pressedClip_ && ui_.tool() == EditorUIState::Tool::select) {
    ClipSelection::handleTap(pressedClip_->id, modifiers, ui_, store_);
    if (pressedClip_->kind == LaneItemIndex::Kind::motion) focusScene(*pressedClip_);
  }
}

void TimelineBody::focusScene(const LaneItemIndex::Item& item) {
  const ProjectState& s = store_.state();
  const qsizetype i = s.motions.indexOfId(item.id);
  if (i < 0) return;
  const MotionClip& motion = s.motions[i];
  if (MotionScenes::scenes(motion.spec).size() < 2) return;
  const double at = (pressWidget_.x() - clipRect(item).left()) / metrics_.pps;
  const std::optional<MotionScene> scene = MotionScenes::scene(motion.spec, at);
  if (!scene || !ui_.selectedIDs().contains(motion.id)) return;  // a click that deselected
  ui_.setMotionFocus(MotionFocusTarget{motion.id, {scene->index}, std::nullopt});
  const double into = playhead_.currentTime() - motion.timelineStart;
  if (into < scene->start || into >= scene->start + scene->duration)
    playhead_.seek(motion.timelineStart + scene->start + std::min(scene->duration / 3, 0.3));
}

void TimelineBody::keyPressEvent(QKeyEvent* event) {
  if (clipDrag_ && event->key() == Qt::Key_Control) {
    clipDrag_->modifiersChanged(event->modifiers() | Qt::ControlModifier);
    return;
  }
  QWidget::keyPressEvent(event);
}

void TimelineBody::keyReleaseEvent(QKeyEvent* event) {
  if (clipDrag_ && event->key() == Qt::Key_Control) {
    clipDrag_->modifiersChanged(event->modifiers() & ~Qt::ControlModifier);
    return;
  }
  QWidget::keyReleaseEvent(event);
}
