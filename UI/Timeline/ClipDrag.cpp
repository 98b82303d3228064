#include "UI/Timeline/ClipDrag.h"

#include "Design/Timecode.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Edit/EditorOpsSnap.h"
#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipSelection.h"
#include "UI/Timeline/TimelineFocus.h"

#include <algorithm>
#include <cmath>

namespace {

// Nearest whole number, halves away from zero; 0 for what is not a number.
int nearest(double value) { return std::isfinite(value) ? int(std::round(value)) : 0; }

}  // namespace

ClipDrag::ClipDrag(ProjectStore& store, EditorUIState& ui, const LaneItemIndex::Item& item,
                   Qt::KeyboardModifiers modifiers, double playhead)
    : store_(store),
      ui_(ui),
      itemKind_(item.kind),
      id_(item.id),
      start_(item.start),
      length_(item.end - item.start) {
  const ProjectState& state = store_.state();
  switch (itemKind_) {
    case LaneItemIndex::Kind::video:
      track_ = int(state.clips[item.index].track);
      break;
    case LaneItemIndex::Kind::motion:
      track_ = int(state.motions[item.index].track);
      break;
    case LaneItemIndex::Kind::audio:
      track_ = int(state.audio[item.index].track);
      break;
  }
  TimelineFocus::clear();
  hScrollAtStart_ = ui_.viewport().hScroll();
  ui_.autoscroller().begin(&ui_.viewport());
  // Only a video block duplicates; the others move whatever is held.
  kind_ = itemKind_ == LaneItemIndex::Kind::video && modifiers.testFlag(Qt::AltModifier)
              ? Kind::duplicate
              : Kind::move;
  const QString prefix = itemKind_ == LaneItemIndex::Kind::video    ? QStringLiteral("clipDrag.")
                         : itemKind_ == LaneItemIndex::Kind::motion ? QStringLiteral("motionDrag.")
                                                                    : QStringLiteral("audioDrag.");
  cursorOwner_ = prefix + id_.toString(QUuid::WithoutBraces);
  ui_.cursors().set(kind_ == Kind::duplicate ? Qt::DragCopyCursor : Qt::ClosedHandCursor,
                    cursorOwner_);
  const QSet<QUuid> moved = ClipSelection::dragSet(id_, ui_, store_);
  ui_.dragGhost().setDraggingIDs(moved);
  snapCands_ = EditorOps::snapCandidates(store_.state(), playhead, moved);
  if (itemKind_ == LaneItemIndex::Kind::audio)
    ui_.setDragSpawnAudio(true);
  else
    ui_.setDragSpawnVideo(true);
}

ClipDrag::~ClipDrag() {
  if (!ended_) abandon();
}

double ClipDrag::snapped(double proposed) {
  const double pps = ui_.pixelsPerSecond();
  const double radius = kSnapRadius / pps;
  if (snapHeld_) {
    const double edge = snapHeld_->trailing ? proposed + length_ : proposed;
    if (std::abs(snapHeld_->point - edge) < kSnapRelease * radius) {
      ui_.snapIndicator().setTime(snapHeld_->point);
      return snapHeld_->trailing ? snapHeld_->point - length_ : snapHeld_->point;
    }
  }
  double best = radius;
  std::optional<Snap> found;
  double start = proposed;
  for (double c : std::as_const(snapCands_)) {
    if (std::abs(c - proposed) < best) {
      best = std::abs(c - proposed);
      found = Snap{c, false};
      start = c;
    }
    if (std::abs(c - (proposed + length_)) < best) {
      best = std::abs(c - (proposed + length_));
      found = Snap{c, true};
      start = c - length_;
    }
  }
  snapHeld_ = found;
  ui_.snapIndicator().setTime(found ? std::optional<double>(found->point) : std::nullopt);
  return found ? start : proposed;
}

void ClipDrag::change(QPointF translation, Qt::KeyboardModifiers modifiers, QPointF viewportPoint) {
  if (ended_) return;
  lastTranslation_ = translation;
  lastViewportPoint_ = viewportPoint;
  DragGhost& ghost = ui_.dragGhost();
  const ProjectState& state = store_.state();
  const qreal pps = ui_.pixelsPerSecond();

  const qreal dx = translation.x() + (ui_.viewport().hScroll() - hScrollAtStart_);
  ghost.setMode(modifiers.testFlag(Qt::ControlModifier) ? EditorOps::DropMode::insert
                                                        : EditorOps::DropMode::overwrite);
  const double travel = dx / pps;
  const double proposed = start_ + travel;
  double start = ui_.snapEnabled() ? snapped(proposed) : proposed;
  if (!(start > 0)) start = 0;  // also a start that is not a number

  // Whole frames of the offset; an offset neither snapped nor clamped is
  // the travel itself, which start + travel − start would round off (half
  // a frame must not become 1.4999... frames).
  const double fps = std::max(state.frameRate, 1.0);
  const double offset = start == proposed ? travel : start - start_;
  const double dxSeconds = std::round(offset * fps) / fps;
  if (dxSeconds != ghost.dxSeconds()) ghost.setDxSeconds(dxSeconds);

  const bool audio = itemKind_ == LaneItemIndex::Kind::audio;
  const qreal trackScale = ui_.trackScale();
  const int rows = audio ? nearest(translation.y() / (22 * trackScale + 2))
                         : nearest(-translation.y() / (44 * trackScale + 2));
  const qint64 used = audio ? DocumentQueries::usedAudioTrackCount(state)
                            : DocumentQueries::usedVideoTrackCount(state);
  const int limit = used < kMaxTrack ? int(used) : kMaxTrack;
  const int target = std::min(std::max(track_ + rows, 0), limit);
  if (audio)
    ghost.setAudioRowDelta(target - track_);
  else
    ghost.setVideoRowDelta(target - track_);

  const double shift = ghost.dxSeconds();
  const QString primary = (shift < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                          Timecode::format(std::abs(shift), kReadoutFps);
  const QString secondary =
      (ghost.mode() == EditorOps::DropMode::insert ? QStringLiteral("insert at ")
                                                   : QStringLiteral("at ")) +
      Timecode::format(start_ + shift, kReadoutFps);
  ui_.dragReadout().show(primary, secondary, viewportPoint.x(), viewportPoint.y());
}

void ClipDrag::modifiersChanged(Qt::KeyboardModifiers modifiers) {
  change(lastTranslation_, modifiers, lastViewportPoint_);
}

void ClipDrag::endFeedback() {
  ended_ = true;
  ui_.cursors().clear(cursorOwner_);
  ui_.autoscroller().end();
  ui_.dragReadout().hide();
  if (itemKind_ == LaneItemIndex::Kind::audio)
    ui_.setDragSpawnAudio(false);
  else
    ui_.setDragSpawnVideo(false);
}

void ClipDrag::finish() {
  if (ended_) return;
  endFeedback();
  DragGhost& ghost = ui_.dragGhost();
  const QSet<QUuid> ids = ghost.draggingIDs();
  const double dx = ghost.dxSeconds();
  const bool audio = itemKind_ == LaneItemIndex::Kind::audio;
  const int videoRows = audio ? 0 : ghost.videoRowDelta();
  const int audioRows = audio ? ghost.audioRowDelta() : 0;
  const EditorOps::DropMode mode = ghost.mode();
  // The ghost goes first: the drop's publication redraws without it.
  ghost.reset();
  snapHeld_.reset();
  ui_.snapIndicator().setTime(std::nullopt);
  if (kind_ == Kind::duplicate) {
    const QList<QUuid> copies =
        EditorOps::duplicateDrop(ids, dx, videoRows, audioRows, mode, store_, ui_.packOptions());
    if (!copies.isEmpty()) ui_.select(QSet<QUuid>(copies.cbegin(), copies.cend()), copies.first());
  } else {
    const EditorOps::PackOptions pack = ui_.packOptions();
    store_.mutate([&](ProjectState& s) {
      EditorOps::applyDrop(ids, dx, videoRows, audioRows, mode, s, pack);
    });
  }
}

void ClipDrag::abandon() {
  if (ended_) return;
  endFeedback();
  ui_.dragGhost().reset();
  snapHeld_.reset();
  ui_.snapIndicator().setTime(std::nullopt);
}
