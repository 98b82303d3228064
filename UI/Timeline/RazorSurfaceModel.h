#pragma once
// The razor's blade: where it stands, what it snaps to and what it cuts.
//
// Inputs are handed in by the surface on every layout pass (`setInputs`);
// until then every operation does nothing. Positions are in surface
// coordinates: x from the lanes' left edge (time = (x + hScroll) / pps),
// y from the top of the ruler row (lanes' content y = y - rulerHeight +
// vScroll).
//
// Publishes the blade time in EditorUIState::razorHover (always on the
// document's frame grid) and the snapped candidate itself in
// EditorUIState::snapIndicator, each only when it changes. Snap candidates
// are built once per document revision: a playhead that moves without an
// edit keeps its old place among them until the next change.
//
// Main thread only.

#include "Engine/EditorState/TimelineMetrics.h"

#include <QList>
#include <QPointF>

#include <optional>

class EditorUIState;
class ProjectStore;
class TimelinePlayhead;

class RazorSurfaceModel {
 public:
  static constexpr qreal kSnapRadius = 7;      // points
  static constexpr double kSnapRelease = 1.8;  // radii at which a held snap lets go
  static constexpr qreal kRulerHeight = 28;    // ruler row and its gap above the lanes

  struct Inputs {
    EditorUIState* ui = nullptr;
    ProjectStore* store = nullptr;
    TimelinePlayhead* playhead = nullptr;
    TimelineMetrics metrics;
    qreal rulerHeight = kRulerHeight;
  };

  // Takes new inputs and, while the pointer rests on the surface, moves the
  // blade to the time now under it (a zoom or scroll under a still pointer).
  void setInputs(const Inputs& inputs);
  bool hasInputs() const { return in_.ui && in_.store; }

  // The pointer is at `p`: remembers it and places the blade.
  void pointerAt(QPointF p);
  // Recomputes the blade time for `p`. Left of the surface (x < 0 or not a
  // number) the blade goes away, and a held snap is kept.
  void place(QPointF p);
  // Forgets the pointer, the held snap and both published times.
  void pointerLeft();
  // Cuts at the published blade time: every track when `allLayers`, else
  // the item under `p` (see the .cpp for which one). No blade, no cut.
  void cut(QPointF p, bool allLayers);

  const std::optional<QPointF>& lastPoint() const { return lastPoint_; }
  const std::optional<double>& heldSnap() const { return heldSnap_; }
  const QList<double>& snapCandidates() const { return snapCandidates_; }

 private:
  void refreshCandidatesIfNeeded();
  void cutUnder(double t, qreal laneY);

  Inputs in_;
  std::optional<QPointF> lastPoint_;
  QList<double> snapCandidates_;
  qint64 candidatesRevision_ = -1;
  std::optional<double> heldSnap_;
};
