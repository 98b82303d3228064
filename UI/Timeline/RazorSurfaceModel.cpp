#include "UI/Timeline/RazorSurfaceModel.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSnap.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Timeline/TimelineFocus.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <algorithm>
#include <cmath>

void RazorSurfaceModel::setInputs(const Inputs& inputs) {
  in_ = inputs;
  if (lastPoint_) place(*lastPoint_);
}

void RazorSurfaceModel::pointerAt(QPointF p) {
  lastPoint_ = p;
  place(p);
}

void RazorSurfaceModel::refreshCandidatesIfNeeded() {
  if (!in_.playhead) return;
  const qint64 revision = in_.store->revision();
  if (revision == candidatesRevision_) return;
  candidatesRevision_ = revision;
  snapCandidates_ =
      EditorOps::snapCandidates(in_.store->state(), in_.playhead->currentTime(), QSet<QUuid>());
}

void RazorSurfaceModel::place(QPointF p) {
  if (!hasInputs()) return;
  RazorHover& hover = in_.ui->razorHover();
  if (!(p.x() >= 0)) {
    if (hover.time()) hover.setTime(std::nullopt);
    return;
  }
  const qreal pps = in_.metrics.pps;
  double t = (p.x() + in_.ui->viewport().hScroll()) / pps;
  if (!(t >= 0)) t = 0;

  if (in_.ui->snapEnabled()) {
    refreshCandidatesIfNeeded();
    const double radius = kSnapRadius / pps;
    std::optional<double> snapped;
    if (heldSnap_ && std::abs(*heldSnap_ - t) < kSnapRelease * radius) {
      snapped = heldSnap_;
    } else {
      double best = radius;
      for (double c : snapCandidates_) {
        const double d = std::abs(c - t);
        if (d < best) {  // strictly nearer: the earlier candidate wins a tie
          best = d;
          snapped = c;
        }
      }
    }
    if (snapped) t = std::max(*snapped, 0.0);
    heldSnap_ = snapped;
    if (in_.ui->snapIndicator().time() != heldSnap_) in_.ui->snapIndicator().setTime(heldSnap_);
  }

  // The blade lies on the document's frame grid.
  t = FrameGrid::of(in_.store->state()).snap(t);
  if (hover.time() != t) hover.setTime(t);
}

void RazorSurfaceModel::pointerLeft() {
  lastPoint_.reset();
  heldSnap_.reset();
  if (!in_.ui) return;
  in_.ui->razorHover().setTime(std::nullopt);
  if (in_.ui->snapIndicator().time()) in_.ui->snapIndicator().setTime(std::nullopt);
}

void RazorSurfaceModel::cut(QPointF p, bool allLayers) {
  if (!hasInputs()) return;
  const std::optional<double> t = in_.ui->razorHover().time();
  if (!t) return;
  TimelineFocus::clear();
  if (allLayers) {
    EditorOps::splitAllTracks(*t, *in_.store);
    return;
  }
  cutUnder(*t, p.y() - in_.rulerHeight + in_.ui->viewport().vScroll());
}

// The item cut by a plain click at time `t`, `laneY` points below the top of
// the lanes' content:
//   no lane there (over the ruler while not scrolled, or below the last
//     lane): the topmost video or motion item at t (splitClip);
//   an audio lane: its first sound covering t, unless locked;
//   a video lane: its first motion clip covering t (hit over at least
//     0.2 s), unless locked; else its first video clip covering t (timeline
//     length = source / speed), unless locked.
// An unlocked motion clip that refuses the cut (too near its edge) ends the
// search: the video clip under it is not tried.
void RazorSurfaceModel::cutUnder(double t, qreal laneY) {
  ProjectStore& store = *in_.store;
  const ProjectState& s = store.state();
  const auto lane = in_.metrics.lane(laneY);
  if (!lane) {
    EditorOps::splitClip(t, store);
    return;
  }
  if (lane->kind == TimelineMetrics::Lane::Kind::audio) {
    for (const AudioClip& a : s.audio) {
      if (a.track != lane->track || !(a.timelineStart <= t && t < a.timelineEnd())) continue;
      if (!DocumentQueries::isItemLocked(s, a.id)) EditorOps::splitAudio(a.id, t, store);
      return;
    }
    return;
  }
  for (const MotionClip& m : s.motions) {
    if (m.track != lane->track) continue;
    if (!(m.timelineStart <= t && t < m.timelineStart + m.duration())) continue;
    if (!DocumentQueries::isItemLocked(s, m.id)) {
      EditorOps::splitMotionClip(m.id, t, store);
      return;
    }
    break;  // a locked title lets the clip under it be cut
  }
  for (const VideoClip& c : s.clips) {
    if (c.track != lane->track) continue;
    const double length = c.effectiveDuration();
    if (!(c.timelineStart <= t && t < c.timelineStart + length)) continue;
    if (!DocumentQueries::isItemLocked(s, c.id)) EditorOps::splitVideoClip(c.id, t, store);
    return;
  }
}
