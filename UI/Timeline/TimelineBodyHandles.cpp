// Trim handles and fade dots of the timeline body's video and audio blocks:
// hit-testing, hover and the two live drags (ClipTrim, ClipFade).

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/ClipFade.h"
#include "UI/Timeline/ClipHandles.h"
#include "UI/Timeline/MotionResize.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineFocus.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <QPainter>

#include <cmath>

using namespace TimelineBodyGeometry;
using EditorOps::TrimEdge;

namespace {

constexpr qreal kHandleDragThreshold = 1;  // points

QString modeKey(const QUuid& id, TrimEdge edge) {
  return id.toString(QUuid::WithoutBraces) + (edge == TrimEdge::leading ? u'L' : u'T');
}

}  // namespace

TrimMode TimelineBody::trimMode(const QUuid& id, TrimEdge edge) const {
  return trimModes_.value(modeKey(id, edge), TrimMode::regular);
}

bool TimelineBody::handlesShown(const LaneItemIndex::Item& item, bool hovered) const {
  const ProjectState& s = store_.state();
  const bool locked =
      item.kind == LaneItemIndex::Kind::audio
          ? DocumentQueries::isLockedAudioTrack(s, s.audio[item.index].track)
          : DocumentQueries::isLockedVideoTrack(s, item.kind == LaneItemIndex::Kind::video
                                                       ? s.clips[item.index].track
                                                       : s.motions[item.index].track);
  return ClipHandles::trimHandlesShown(ui_.tool(), ui_.selectedIDs().contains(item.id),
                                       hovered || hoveredClip_ == item.id, locked);
}

std::optional<TimelineBody::HandleHit> TimelineBody::handleAt(QPointF w) const {
  if (!mainArea().contains(w) || w.y() < kLanesTop) return std::nullopt;
  const ProjectState& s = store_.state();
  const QList<LaneItemIndex::Item>& items = builtItems();
  // Fade dots of selected blocks, the top block first.
  for (auto it = items.crbegin(); it != items.crend(); ++it) {
    if (it->kind == LaneItemIndex::Kind::motion || !ui_.selectedIDs().contains(it->id)) continue;
    const bool audio = it->kind == LaneItemIndex::Kind::audio;
    const QRectF r = clipRect(*it);
    const bool muted = audio ? s.audio[it->index].isMuted : s.clips[it->index].isMuted;
    if (!ClipHandles::fadeHandlesShown(ui_.tool(), true, r.width(), muted)) continue;
    const double fadeIn = audio ? s.audio[it->index].fadeIn : s.clips[it->index].fadeIn;
    const double fadeOut = audio ? s.audio[it->index].fadeOut : s.clips[it->index].fadeOut;
    for (TrimEdge edge : {TrimEdge::trailing, TrimEdge::leading})
      if (ClipHandles::fadeDotHitRect(r, edge, edge == TrimEdge::leading ? fadeIn : fadeOut,
                                      metrics_.pps, audio)
              .contains(w))
        return HandleHit{HandleHit::Kind::fade, *it, edge};
  }
  const auto block = clipAt(w);
  if (!block || !handlesShown(*block, true)) return std::nullopt;
  const QRectF r = clipRect(*block);
  const auto kind = block->kind == LaneItemIndex::Kind::motion ? HandleHit::Kind::duration
                                                               : HandleHit::Kind::trim;
  for (TrimEdge edge : {TrimEdge::trailing, TrimEdge::leading})
    if (ClipHandles::trimStrip(r, edge).contains(w)) return HandleHit{kind, *block, edge};
  return std::nullopt;
}

void TimelineBody::handleGestureMoved(QPointF w, QPointF global, Qt::KeyboardModifiers modifiers) {
  if (!pressedHandle_) return;
  const QPointF translation = global - pressGlobal_;
  const HandleHit& hit = *pressedHandle_;
  const bool audio = hit.item.kind == LaneItemIndex::Kind::audio;
  if (gesture_ == Gesture::trim && hit.kind == HandleHit::Kind::duration) {
    if (!resize_) {
      if (std::hypot(translation.x(), translation.y()) < kHandleDragThreshold) return;
      TimelineFocus::clear();
      resize_ = std::make_unique<MotionResize>(store_, ui_, hit.item.id, hit.edge);
    }
    resize_->change(translation.x(), w - QPointF(mainArea().left(), kLanesTop));
    return;
  }
  if (gesture_ == Gesture::trim) {
    if (!trim_) {
      if (std::hypot(translation.x(), translation.y()) < kHandleDragThreshold) return;
      TimelineFocus::clear();
      // Trims stop at the media's end where the library knows its length.
      trim_ = std::make_unique<ClipTrim>(
          store_, ui_, audio ? ClipTrim::Kind::audio : ClipTrim::Kind::video, hit.item.id, hit.edge,
          mediaLength(store_.state(), hit.item.id), playhead_.currentTime(),
          trimModes_[modeKey(hit.item.id, hit.edge)]);
    }
    trim_->change(translation.x(), modifiers, w - QPointF(mainArea().left(), kLanesTop));
    return;
  }
  if (!fade_) {
    if (std::hypot(translation.x(), translation.y()) < kHandleDragThreshold) return;
    const ProjectState& s = store_.state();
    const qsizetype i = audio ? s.audio.indexOfId(hit.item.id) : s.clips.indexOfId(hit.item.id);
    if (i < 0) return;
    const bool leading = hit.edge == TrimEdge::leading;
    const double seconds = audio ? (leading ? s.audio[i].fadeIn : s.audio[i].fadeOut)
                                 : (leading ? s.clips[i].fadeIn : s.clips[i].fadeOut);
    const double length = audio ? s.audio[i].sourceDuration : s.clips[i].effectiveDuration();
    fade_ = std::make_unique<ClipFade>(store_, audio, hit.item.id, hit.edge, seconds, length);
  }
  fade_->change(translation.x(), metrics_.pps);
}

void TimelineBody::handleGestureEnded() {
  if (trim_) {
    std::unique_ptr<ClipTrim> trim = std::move(trim_);
    trim->finish();
  }
  if (fade_) {
    std::unique_ptr<ClipFade> fade = std::move(fade_);
    fade->finish();
  }
  if (resize_) {
    std::unique_ptr<MotionResize> resize = std::move(resize_);
    resize->finish();
  }
  pressedHandle_.reset();
}

void TimelineBody::updateHandleHover(QPointF w) {
  std::optional<std::pair<QUuid, TrimEdge>> fade;
  QString trimOwner;
  if (gesture_ == Gesture::none) {
    if (const auto hit = handleAt(w)) {
      if (hit->kind == HandleHit::Kind::fade) {
        fade = std::pair(hit->item.id, hit->edge);
      } else if (hit->kind == HandleHit::Kind::duration) {
        trimOwner = QStringLiteral("motionResize.") + hit->item.id.toString(QUuid::WithoutBraces) +
                    (hit->edge == TrimEdge::leading ? QStringLiteral(".leading")
                                                    : QStringLiteral(".trailing"));
      } else {
        trimOwner =
            (hit->item.kind == LaneItemIndex::Kind::audio ? QStringLiteral("audioTrimHover.")
                                                          : QStringLiteral("trimHover.")) +
            hit->item.id.toString(QUuid::WithoutBraces).toUpper() +
            (hit->edge == TrimEdge::leading ? QStringLiteral(".leading")
                                            : QStringLiteral(".trailing"));
      }
    }
  } else {
    fade = hoveredFade_;
    trimOwner = trimHoverOwner_;
  }
  if (trimOwner != trimHoverOwner_) {
    if (!trimHoverOwner_.isEmpty()) ui_.cursors().clear(trimHoverOwner_);
    trimHoverOwner_ = trimOwner;
    if (!trimOwner.isEmpty()) ui_.cursors().set(Qt::SizeHorCursor, trimOwner);
  }
  if (fade != hoveredFade_) {
    hoveredFade_ = fade;
    update();
  }
}

void TimelineBody::clearHandleHover() {
  if (!trimHoverOwner_.isEmpty()) ui_.cursors().clear(trimHoverOwner_);
  trimHoverOwner_.clear();
  if (hoveredFade_) {
    hoveredFade_.reset();
    update();
  }
}

void TimelineBody::paintHandles(QPainter& p) const {
  const ProjectState& s = store_.state();
  const QSet<QUuid>& dragging = ui_.dragGhost().draggingIDs();
  for (const LaneItemIndex::Item& item : builtItems()) {
    if (dragging.contains(item.id)) continue;
    if (item.kind == LaneItemIndex::Kind::motion) {
      if (handlesShown(item))
        ClipHandles::paintDurationGrips(p, ClipBlockPainter::blockRect(item, s, metrics_));
      continue;
    }
    const bool audio = item.kind == LaneItemIndex::Kind::audio;
    const QRectF r = ClipBlockPainter::blockRect(item, s, metrics_);
    const double fadeIn = audio ? s.audio[item.index].fadeIn : s.clips[item.index].fadeIn;
    const double fadeOut = audio ? s.audio[item.index].fadeOut : s.clips[item.index].fadeOut;
    const bool muted = audio ? s.audio[item.index].isMuted : s.clips[item.index].isMuted;
    ClipHandles::paintRamps(p, r, fadeIn, fadeOut, metrics_.pps, audio);
    if (handlesShown(item))
      ClipHandles::paintTrimGrips(p, r, audio, trimMode(item.id, TrimEdge::leading),
                                  trimMode(item.id, TrimEdge::trailing));
    const bool selected = ui_.selectedIDs().contains(item.id);
    if (ClipHandles::fadeHandlesShown(ui_.tool(), selected, r.width(), muted)) {
      std::optional<TrimEdge> hovered;
      if (hoveredFade_ && hoveredFade_->first == item.id) hovered = hoveredFade_->second;
      ClipHandles::paintFadeDots(p, r, fadeIn, fadeOut, metrics_.pps, audio, hovered);
    }
  }
}
