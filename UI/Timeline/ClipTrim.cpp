#include "UI/Timeline/ClipTrim.h"

#include "Design/Timecode.h"
#include "Engine/Edit/EditorOpsRippleRoom.h"
#include "Engine/Edit/EditorOpsSnap.h"
#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimeIndicators.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Model/TimeTolerance.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <cmath>

using EditorOps::TrimEdge;

namespace {

struct Span {
  double start = 0;
  double end = 0;
  double length = 0;
};

std::optional<Span> spanOf(const ProjectState& s, ClipTrim::Kind kind, const QUuid& id) {
  if (kind == ClipTrim::Kind::video) {
    const qsizetype i = s.clips.indexOfId(id);
    if (i < 0) return std::nullopt;
    const VideoClip& c = s.clips[i];
    return Span{c.timelineStart, c.timelineEnd(), c.effectiveDuration()};
  }
  const qsizetype i = s.audio.indexOfId(id);
  if (i < 0) return std::nullopt;
  const AudioClip& a = s.audio[i];
  return Span{a.timelineStart, a.timelineEnd(), a.sourceDuration};
}

QString edgeName(TrimEdge edge) {
  return edge == TrimEdge::leading ? QStringLiteral("leading") : QStringLiteral("trailing");
}

// The fields a roll changes, for either kind of clip.
struct RollSide {
  double* sourceStart;
  double* sourceDuration;
  double* timelineStart;
  double rate;  // source seconds per timeline second (VideoClip::playRate)
};

RollSide sideOf(ProjectState& s, ClipTrim::Kind kind, qsizetype i) {
  if (kind == ClipTrim::Kind::video) {
    VideoClip& c = s.clips[i];
    return {&c.sourceStart, &c.sourceDuration, &c.timelineStart, c.playRate()};
  }
  AudioClip& a = s.audio[i];
  return {&a.sourceStart, &a.sourceDuration, &a.timelineStart, 1.0};
}

}  // namespace

ClipTrim::ClipTrim(ProjectStore& store, EditorUIState& ui, Kind kind, const QUuid& id,
                   TrimEdge edge, std::optional<double> sourceLength, double playhead,
                   TrimMode& lastMode)
    : store_(store),
      ui_(ui),
      kind_(kind),
      id_(id),
      edge_(edge),
      sourceLength_(sourceLength),
      playhead_(playhead),
      mode_(lastMode),
      base_(store.state()) {
  hScrollAtStart_ = ui_.viewport().hScroll();
  ui_.autoscroller().begin(&ui_.viewport());
  cursorOwner_ =
      (kind_ == Kind::video ? QStringLiteral("trimDrag.") : QStringLiteral("audioTrimDrag.")) +
      id_.toString(QUuid::WithoutBraces).toUpper() + u'.' + edgeName(edge_);
  ui_.cursors().set(Qt::SizeHorCursor, cursorOwner_);
  rollPartner_ = partnerIn(store_.state());
  if (kind_ == Kind::audio)  // audio takes its candidates once, excluding only itself
    snapCands_ = EditorOps::snapCandidates(store_.state(), playhead_, {id_});
}

ClipTrim::~ClipTrim() {
  if (!ended_) finish();
}

std::optional<QUuid> ClipTrim::partnerIn(const ProjectState& state) const {
  return kind_ == Kind::video ? adjacentClipID(state, id_, edge_)
                              : adjacentAudioID(state, id_, edge_);
}

std::optional<QUuid> ClipTrim::adjacentClipID(const ProjectState& state, const QUuid& id,
                                              TrimEdge edge) {
  const qsizetype i = state.clips.indexOfId(id);
  if (i < 0) return std::nullopt;
  const VideoClip& clip = state.clips[i];
  for (const VideoClip& other : DocumentQueries::clipsOnTrack(state, clip.track)) {
    if (other.id == id) continue;
    const bool meets = edge == TrimEdge::leading
                           ? TimeTolerance::meetAtCut(other.timelineEnd(), clip.timelineStart)
                           : TimeTolerance::meetAtCut(other.timelineStart, clip.timelineEnd());
    if (meets) return other.id;
  }
  return std::nullopt;
}

std::optional<QUuid> ClipTrim::adjacentAudioID(const ProjectState& state, const QUuid& id,
                                               TrimEdge edge) {
  const qsizetype i = state.audio.indexOfId(id);
  if (i < 0) return std::nullopt;
  const AudioClip& item = state.audio[i];
  for (const AudioClip& other : state.audio) {  // document order: the first match wins
    if (other.id == id || other.track != item.track) continue;
    const bool meets = edge == TrimEdge::leading
                           ? TimeTolerance::meetAtCut(other.timelineEnd(), item.timelineStart)
                           : TimeTolerance::meetAtCut(other.timelineStart, item.timelineEnd());
    if (meets) return other.id;
  }
  return std::nullopt;
}

double ClipTrim::roundToFrames(double seconds, double fps) {
  const double rate = std::isfinite(fps) ? std::max(fps, 1.0) : 1.0;
  return std::round(seconds * rate) / rate;
}

double ClipTrim::roll(Kind kind, const QUuid& id, const QUuid& partner, TrimEdge edge, double delta,
                      std::optional<double> sourceLength, ProjectState& state) {
  const bool video = kind == Kind::video;
  const qsizetype ci = video ? state.clips.indexOfId(id) : state.audio.indexOfId(id);
  const qsizetype pi = video ? state.clips.indexOfId(partner) : state.audio.indexOfId(partner);
  if (ci < 0 || pi < 0 || !std::isfinite(delta)) return 0;
  const RollSide c = sideOf(state, kind, ci);
  const RollSide p = sideOf(state, kind, pi);
  double d = delta;
  if (edge == TrimEdge::trailing) {  // the partner follows the clip
    d = std::max(d, (kMinLength - *c.sourceDuration) / c.rate);
    if (sourceLength)
      d = std::min(d, (*sourceLength - *c.sourceStart - *c.sourceDuration) / c.rate);
    d = std::min(d, (*p.sourceDuration - kMinLength) / p.rate);
    d = std::max(d, -*p.sourceStart / p.rate);
    if (d == 0) return 0;
    *c.sourceDuration += c.rate * d;
    *p.sourceStart += p.rate * d;
    *p.sourceDuration -= p.rate * d;
    *p.timelineStart += d;
  } else {  // the partner precedes the clip; its media end is not known here
    d = std::max(d, (kMinLength - *p.sourceDuration) / p.rate);
    d = std::min(d, (*c.sourceDuration - kMinLength) / c.rate);
    d = std::max(d, -*c.sourceStart / c.rate);
    if (d == 0) return 0;
    *p.sourceDuration += p.rate * d;
    *c.sourceStart += c.rate * d;
    *c.sourceDuration -= c.rate * d;
    *c.timelineStart += d;
  }
  return d;
}

TrimMode ClipTrim::modeFor(Qt::KeyboardModifiers modifiers) const {
  if (modifiers.testFlag(Qt::AltModifier) && rollPartner_) return TrimMode::roll;
  if (modifiers.testFlag(Qt::ControlModifier)) return TrimMode::ripple;
  return TrimMode::regular;
}

void ClipTrim::change(qreal translationX, Qt::KeyboardModifiers modifiers, QPointF viewportPoint) {
  if (ended_) return;
  if (kind_ == Kind::audio) rollPartner_ = partnerIn(store_.state());
  const TrimMode mode = modeFor(modifiers);
  if (kind_ == Kind::video && (mode != mode_ || snapCands_.isEmpty())) {
    QSet<QUuid> excluded{id_};
    if (mode == TrimMode::roll && rollPartner_) excluded.insert(*rollPartner_);
    snapCands_ = EditorOps::snapCandidates(base_.clips.isEmpty() ? store_.state() : base_,
                                           playhead_, excluded);
  }
  mode_ = mode;
  const qreal pps = std::max<qreal>(ui_.pixelsPerSecond(), 1e-9);
  const double totalDelta = (ui_.viewport().hScroll() - hScrollAtStart_ + translationX) / pps;
  applyLive(totalDelta, viewportPoint);
}

void ClipTrim::applyLive(double totalDelta, QPointF viewportPoint) {
  const std::optional<Span> before = spanOf(base_, kind_, id_);
  if (!before) return;  // deleted meanwhile: the drag changes nothing
  const double edgeTime = edge_ == TrimEdge::leading ? before->start : before->end;
  const qreal pps = std::max<qreal>(ui_.pixelsPerSecond(), 1e-9);

  if (ui_.snapEnabled()) {
    const double radius = kSnapRadius / pps;
    const double proposed = edgeTime + totalDelta;
    double point = proposed;
    if (snapHeld_ && std::abs(proposed - *snapHeld_) < kSnapRelease * radius) {
      point = *snapHeld_;
    } else {
      std::optional<double> best;
      double bestDistance = radius;
      for (double c : snapCands_) {
        const double distance = std::abs(c - proposed);
        if (distance < bestDistance) {
          best = c;
          bestDistance = distance;
        }
      }
      snapHeld_ = best;
      if (best) point = *best;
    }
    point = std::max(point, 0.0);
    totalDelta = point - edgeTime;
    if (ui_.snapIndicator().time() != snapHeld_) ui_.snapIndicator().setTime(snapHeld_);
  }

  totalDelta = roundToFrames(totalDelta, base_.frameRate);
  if (lastApplied_ && std::abs(*lastApplied_ - totalDelta) < kReapplyGuard) return;
  lastApplied_ = totalDelta;

  ProjectState next = base_;
  switch (mode_) {
    case TrimMode::regular:
      if (kind_ == Kind::video) {
        EditorOps::applyTrim(id_, edge_, totalDelta, sourceLength_, next);
        EditorOps::packPrimary(next, ui_.packOptions());
      } else {
        EditorOps::applyAudioTrim(id_, edge_, totalDelta, sourceLength_, next);
      }
      break;
    case TrimMode::ripple:
      if (kind_ == Kind::video)
        EditorOps::rippleTrimMakingRoom(id_, edge_, totalDelta, sourceLength_, next);
      else
        EditorOps::audioRippleTrim(id_, edge_, totalDelta, sourceLength_, next);
      break;
    case TrimMode::roll:
      if (rollPartner_) roll(kind_, id_, *rollPartner_, edge_, totalDelta, sourceLength_, next);
      break;
  }
  store_.setState(next);

  const std::optional<Span> after = spanOf(store_.state(), kind_, id_);
  const double amount =
      after ? (edge_ == TrimEdge::leading ? after->start - before->start : after->end - before->end)
            : totalDelta;
  QString primary;
  if (mode_ == TrimMode::ripple) primary = QStringLiteral("ripple ");
  if (mode_ == TrimMode::roll && kind_ == Kind::video) primary = QStringLiteral("roll ");
  primary += (amount < 0 ? u'-' : u'+') + Timecode::format(std::abs(amount), kReadoutFps);
  QString secondary;
  if (mode_ == TrimMode::roll && kind_ == Kind::video)
    secondary =
        QStringLiteral("cut at ") +
        Timecode::format(after ? (edge_ == TrimEdge::leading ? after->start : after->end) : 0.0,
                         kReadoutFps);
  else
    secondary = Timecode::format(after ? after->length : 0.0, kReadoutFps);
  ui_.dragReadout().show(primary, secondary, viewportPoint.x(), viewportPoint.y());
}

void ClipTrim::finish() {
  if (ended_) return;
  ended_ = true;
  store_.commitLive(base_);
  snapCands_.clear();
  snapHeld_.reset();
  lastApplied_.reset();
  ui_.cursors().clear(cursorOwner_);
  ui_.autoscroller().end();
  if (ui_.dragReadout().info()) ui_.dragReadout().hide();
  ui_.snapIndicator().setTime(std::nullopt);
}

std::optional<double> mediaLength(const ProjectState& state, const QUuid& itemID) {
  QUrl url;
  if (const qsizetype v = state.clips.indexOfId(itemID); v >= 0)
    url = state.clips.at(v).sourceURL;
  else if (const qsizetype a = state.audio.indexOfId(itemID); a >= 0)
    url = state.audio.at(a).sourceURL;
  else
    return std::nullopt;
  for (const MediaAsset& asset : state.library)
    if (asset.url == url && !asset.isImage && asset.duration > 0) return asset.duration;
  return std::nullopt;
}
