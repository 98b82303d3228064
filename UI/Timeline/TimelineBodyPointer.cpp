// Pointer handling of the timeline body: the playhead grabber and cap, the
// ruler, the markers (drag, hover, tooltip, menu) and the empty lane space
// (click to seek and deselect, rubber-band selection), plus the lane menu.

#include "Design/HoverEases.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipContextMenus.h"
#include "UI/Timeline/ClipDrag.h"
#include "UI/Timeline/ClipSlip.h"
#include "UI/Timeline/MotionResize.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineFocus.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

using namespace TimelineBodyGeometry;

namespace {

const QString kGrabberOwner = QStringLiteral("playheadGrabber");
const QString kCapOwner = QStringLiteral("rulerCap");

}  // namespace

// ---- Hit tests --------------------------------------------------------------

bool TimelineBody::overGrabber(QPointF w) const {
  if (ui_.tool() != EditorUIState::Tool::select || !mainArea().contains(w)) return false;
  const qreal x = mainArea().left() + playhead_.currentTime() * metrics_.pps - viewport_.hScroll();
  return std::abs(w.x() - x) <= kGrabberWidth / 2;
}

bool TimelineBody::overCap(QPointF w) const {
  if (!mainArea().contains(w) || w.y() >= RulerLayout::kHeight) return false;
  return RulerLayout::capHitFrame(playhead_.currentTime(), metrics_.pps).contains(toRuler(w));
}

std::optional<RulerLayout::MarkerTick> TimelineBody::markerAt(QPointF w) const {
  if (!mainArea().contains(w) || w.y() >= RulerLayout::kHeight) return std::nullopt;
  const QPointF r = toRuler(w);
  const QList<RulerLayout::MarkerTick> ticks =
      RulerLayout::markers(store_.state(), metrics_.pps, window_);
  for (auto it = ticks.crbegin(); it != ticks.crend(); ++it)  // the last drawn lies on top
    if (it->hitFrame.contains(r)) return *it;
  return std::nullopt;
}

bool TimelineBody::onLaneInUse(QPointF l) const {
  const auto lane = metrics_.lane(l.y());
  if (!lane) return false;
  const bool video = lane->kind == TimelineMetrics::Lane::Kind::video;
  const qreal height = video ? metrics_.videoLaneHeight() : metrics_.audioLaneHeight();
  if (l.y() - metrics_.laneTop(*lane) >= height) return false;  // the gap below a lane
  const int used = video ? extent_.usedVideoTracks : extent_.usedAudioTracks;
  return lane->track < used && l.x() >= 0 && l.x() <= sizes_.contentWidth;
}

// ---- Hover -------------------------------------------------------------------

void TimelineBody::updateHover(QPointF w) {
  const QRectF area = mainArea();
  if (area.contains(w))
    viewport_.pointerX = w.x() - area.left();
  else
    viewport_.pointerX.reset();

  const bool grabber = gesture_ == Gesture::none ? overGrabber(w) : grabberHovered_;
  if (grabber != grabberHovered_) {
    grabberHovered_ = grabber;
    if (grabber)
      ui_.cursors().set(Qt::SizeHorCursor, kGrabberOwner);
    else
      ui_.cursors().clear(kGrabberOwner);
  }
  const bool cap = gesture_ == Gesture::none ? overCap(w) : capHovered_;
  if (cap != capHovered_) {
    capHovered_ = cap;
    if (cap)
      ui_.cursors().set(Qt::SizeHorCursor, kCapOwner);
    else
      ui_.cursors().clear(kCapOwner);
  }
  std::optional<QUuid> clip;
  if (gesture_ == Gesture::none)
    if (const auto item = clipAt(w)) clip = item->id;
  if (clip != hoveredClip_) {
    hoveredClip_ = clip;
    update();
  }
  updateHandleHover(w);
  updateTransitionHover(w);
  std::optional<QUuid> marker;
  if (gesture_ == Gesture::markerDrag)
    marker = draggedMarker_;
  else if (const auto m = markerAt(w))
    marker = m->id;
  if (marker != hoveredMarker_) {
    hoveredMarker_ = marker;
    update(QRectF(area.left(), 0, area.width(), RulerLayout::kHeight).toAlignedRect());
  }
}

void TimelineBody::clearHover() {
  viewport_.pointerX.reset();
  if (grabberHovered_) ui_.cursors().clear(kGrabberOwner);
  if (capHovered_) ui_.cursors().clear(kCapOwner);
  grabberHovered_ = capHovered_ = false;
  clearHandleHover();
  if (hoveredTransition_) {
    hoveredTransition_.reset();
    chipHover_->setHovered(std::nullopt);
  }
  if (hoveredClip_) {
    hoveredClip_.reset();
    update();
  }
  if (hoveredMarker_) {
    hoveredMarker_.reset();
    update();
  }
}

void TimelineBody::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (gesture_ == Gesture::none)
    clearHover();
  else
    viewport_.pointerX.reset();
}

void TimelineBody::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  clearHover();
}

// ---- Press, move, release ----------------------------------------------------

void TimelineBody::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || gesture_ != Gesture::none) return;
  const QPointF w = event->position();
  TimelineFocus::clear();  // a click on the rail or the main area takes focus from text fields
  if (!mainArea().contains(w)) return;
  pressWidget_ = w;
  pressGlobal_ = event->globalPosition();
  pressLanes_ = toLanes(w);

  if (overGrabber(w) || overCap(w)) {
    gesture_ = Gesture::playheadDrag;
    dragStartTime_ = playhead_.currentTime();
    playhead_.scrub(std::max(0.0, dragStartTime_));
  } else if (const auto marker = markerAt(w)) {
    gesture_ = Gesture::markerDrag;
    draggedMarker_ = marker->id;
    draggedMarkerTime_ = marker->time;
    ghostTime_.reset();
  } else if (w.y() < RulerLayout::kHeight) {
    gesture_ = Gesture::rulerScrub;
    playhead_.scrub(std::max(0.0, toRuler(w).x() / metrics_.pps));
  } else if (const auto mark = w.y() >= kLanesTop ? transitionAt(w) : std::nullopt) {
    openDissolveOptions(*mark);
  } else if (const auto handle = w.y() >= kLanesTop ? handleAt(w) : std::nullopt) {
    gesture_ = handle->kind == HandleHit::Kind::fade ? Gesture::fade : Gesture::trim;
    pressedHandle_ = handle;
  } else if (const auto clip = w.y() >= kLanesTop ? clipAt(w) : std::nullopt) {
    // With the razor a block is no target: the razor surface cuts.
    if (ui_.tool() == EditorUIState::Tool::select) {
      gesture_ = Gesture::clip;
      pressedClip_ = clip;
      pressModifiers_ = event->modifiers();
    }
  } else if (w.y() >= kLanesTop && onLaneInUse(pressLanes_)) {
    gesture_ = Gesture::lanes;
  }
}

void TimelineBody::mouseMoveEvent(QMouseEvent* event) {
  const QPointF w = event->position();
  updateHover(w);
  const qreal pps = metrics_.pps;
  switch (gesture_) {
    case Gesture::none:
      break;
    case Gesture::playheadDrag: {
      const qreal dx = event->globalPosition().x() - pressGlobal_.x();
      playhead_.scrub(std::max(0.0, dragStartTime_ + dx / pps));
      break;
    }
    case Gesture::rulerScrub:
      playhead_.scrub(std::max(0.0, toRuler(w).x() / pps));
      break;
    case Gesture::markerDrag: {
      const QPointF d = w - pressWidget_;
      if (!ghostTime_ && std::hypot(d.x(), d.y()) < kMarkerDragThreshold) break;
      ghostTime_ = std::max(0.0, draggedMarkerTime_ + d.x() / pps);
      update(
          QRectF(mainArea().left(), 0, mainArea().width(), RulerLayout::kHeight).toAlignedRect());
      break;
    }
    case Gesture::lanes:
      laneGestureMoved(toLanes(w), event->modifiers());
      break;
    case Gesture::clip:
      clipGestureMoved(w, event->globalPosition(), event->modifiers());
      break;
    case Gesture::trim:
    case Gesture::fade:
      handleGestureMoved(w, event->globalPosition(), event->modifiers());
      break;
  }
}

void TimelineBody::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPointF w = event->position();
  const qreal pps = metrics_.pps;
  switch (gesture_) {
    case Gesture::none:
      break;
    case Gesture::playheadDrag: {
      const qreal dx = event->globalPosition().x() - pressGlobal_.x();
      playhead_.seek(std::max(0.0, dragStartTime_ + dx / pps));
      break;
    }
    case Gesture::rulerScrub:
      playhead_.seek(std::max(0.0, toRuler(w).x() / pps));
      break;
    case Gesture::markerDrag:
      if (ghostTime_) {
        const QUuid id = *draggedMarker_;
        const double time = *ghostTime_;
        store_.mutate([&](ProjectState& s) {
          const qsizetype i = s.markers.indexOfId(id);
          if (i >= 0) s.markers[i].time = time;  // gone meanwhile: markers stay as they are
        });
      }
      break;
    case Gesture::lanes:
      laneGestureEnded(toLanes(w), event->modifiers());
      break;
    case Gesture::clip:
      clipGestureEnded(event->modifiers());
      break;
    case Gesture::trim:
    case Gesture::fade:
      handleGestureEnded();
      break;
  }
  endGesture();
  updateHover(w);
}

void TimelineBody::endGesture() {
  gesture_ = Gesture::none;
  pressedClip_.reset();
  clipDrag_.reset();
  slip_.reset();
  handleGestureEnded();
  draggedMarker_.reset();
  ghostTime_.reset();
  marqueeStart_.reset();
  marqueeBase_.reset();
  ui_.marquee().setRect(std::nullopt);
  update();
}

// ---- Empty lane space ---------------------------------------------------------

void TimelineBody::laneGestureMoved(QPointF p, Qt::KeyboardModifiers modifiers) {
  if (ui_.tool() != EditorUIState::Tool::select) return;
  const QPointF d = p - pressLanes_;
  if (!ui_.marquee().rect() && std::hypot(d.x(), d.y()) < kMarqueeThreshold)
    return;  // a click so far
  if (!marqueeStart_) {
    TimelineFocus::clear();
    marqueeStart_ = pressLanes_;
    marqueeBase_ = modifiers.testFlag(Qt::ShiftModifier) ? ui_.selectedIDs() : QSet<QUuid>();
  }
  const QPointF s = *marqueeStart_;
  const QRectF rect(std::min(p.x(), s.x()), std::min(p.y(), s.y()), std::abs(p.x() - s.x()),
                    std::abs(p.y() - s.y()));
  ui_.marquee().setRect(rect);
  const QSet<QUuid> selection =
      marqueeBase_.value_or(QSet<QUuid>()) | marqueeHits(rect, metrics_, store_.state());
  const std::optional<QUuid> primary =
      selection.size() == 1 ? std::optional<QUuid>(*selection.cbegin()) : ui_.primaryClipID();
  ui_.select(selection, primary);
}

void TimelineBody::laneGestureEnded(QPointF p, Qt::KeyboardModifiers modifiers) {
  if (marqueeStart_ || ui_.tool() != EditorUIState::Tool::select) return;
  TimelineFocus::clear();
  if (!modifiers.testFlag(Qt::ShiftModifier)) ui_.deselectAll();
  playhead_.seek(std::max(p.x() / metrics_.pps, 0.0));
}

// ---- Menus ---------------------------------------------------------------------

std::unique_ptr<QMenu> TimelineBody::contextMenuAt(QPointF w) {
  if (const auto marker = markerAt(w)) return markerMenu(marker->id);
  if (!mainArea().contains(w) || w.y() < kLanesTop) return nullptr;
  if (const auto mark = transitionAt(w)) return transitionMenu(mark->id);
  if (const auto clip = clipAt(w)) return clipMenu(*clip);
  const QPointF l = toLanes(w);
  const auto lane = metrics_.lane(l.y());
  if (!lane || lane->kind != TimelineMetrics::Lane::Kind::video || !onLaneInUse(l)) return nullptr;
  // The time under the pointer where the menu was asked for: opening the
  // menu takes the hover from the lanes, so the viewport's pointer x is
  // gone by the time an entry is chosen.
  return laneMenu(lane->track, std::max(0.0, l.x() / metrics_.pps));
}

void TimelineBody::setOfflineProbe(ClipBlockPainter::OfflineProbe probe) {
  blockPainter_->setOfflineProbe(std::move(probe));
  ++restEpoch_;
  update();
}

std::unique_ptr<QMenu> TimelineBody::clipMenu(const LaneItemIndex::Item& item) {
  const ClipContextMenus::Services services{store_, ui_, playhead_};
  const ProjectState& s = store_.state();
  switch (item.kind) {
    case LaneItemIndex::Kind::video:
      return ClipContextMenus::videoMenu(
          item.id, blockPainter_->isOffline(s.clips[item.index].sourceURL), services);
    case LaneItemIndex::Kind::motion:
      return ClipContextMenus::motionMenu(item.id, services);
    case LaneItemIndex::Kind::audio:
      return ClipContextMenus::audioMenu(
          item.id, blockPainter_->isOffline(s.audio[item.index].sourceURL), services);
  }
  return nullptr;
}

std::unique_ptr<QMenu> TimelineBody::markerMenu(const QUuid& id) {
  auto menu = std::make_unique<QMenu>();
  QAction* remove = menu->addAction(QStringLiteral("Remove marker"));
  connect(remove, &QAction::triggered, this, [this, id] {
    store_.mutate([&id](ProjectState& s) {
      s.markers.removeIf([&id](const Marker& m) { return m.id == id; });
    });
  });
  return menu;
}

std::unique_ptr<QMenu> TimelineBody::laneMenu(int track, double at) {
  auto menu = std::make_unique<QMenu>();
  QAction* close = menu->addAction(QStringLiteral("Close gap here"));
  connect(close, &QAction::triggered, this,
          [this, track, at] { EditorOps::closeGap(at, track, store_); });
  QAction* paste = menu->addAction(QStringLiteral("Paste at playhead"));

  paste->setEnabled(!ui_.clipboard().isEmpty());
  connect(paste, &QAction::triggered, this, [this] {
    const TimelineClipboard c = ui_.clipboard();
    if (c.isEmpty()) return;
    const QList<QUuid> ids = EditorOps::pasteAll(
        c.videos, c.audio, c.motions, FrameGrid::of(store_.state()).snap(playhead_.currentTime()),
        EditorOps::DropMode::overwrite, store_, ui_.packOptions());
    const QSet<QUuid> selection(ids.cbegin(), ids.cend());
    ui_.select(selection, ids.isEmpty() ? std::nullopt : std::optional<QUuid>(ids.first()));
  });
  return menu;
}

void TimelineBody::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu = contextMenuAt(event->pos());
  if (!menu) return;
  QMenu* shown = menu.release();
  shown->setAttribute(Qt::WA_DeleteOnClose);
  shown->popup(event->globalPos());
}
