#pragma once
// The body drag of a clip block: moves (or, for a video clip with Alt held
// at the start, duplicates) the clip together with the items that move with
// it, in time and across lanes.
//
// While the pointer moves the document is not touched: the drag publishes
// its intent in the editor's DragGhost (ids, seconds quantised to frames,
// lanes, overwrite or insert), the snap flash and the readout. The drop
// turns the ghost into exactly one undo step through EditorOps::applyDrop,
// or EditorOps::duplicateDrop whose copies become the selection.
//
// Lanes: video and motion blocks step 44 × trackScale + 2 points per lane,
// dragging up is positive; audio blocks 22 × trackScale + 2, dragging down
// is positive. A clip goes at most one track above the highest used track
// and never above track 7 or below 0. Ctrl held on any change makes the
// drop an insert. Snapping catches within 7 points of either edge and lets
// go beyond 1.8 times that.
//
// Main thread only. One instance per drag, made when the pointer has
// travelled kThreshold points; finish() drops, abandon() ends without one.

#include "Engine/Edit/EditorOps.h"
#include "UI/Timeline/LaneItems.h"

#include <qnamespace.h>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class EditorUIState;
class ProjectStore;

class ClipDrag {
 public:
  static constexpr qreal kThreshold = 3;      // points of travel before a drag starts
  static constexpr qreal kSnapRadius = 7;     // points
  static constexpr qreal kSnapRelease = 1.8;  // × the snap radius
  static constexpr int kMaxTrack = 7;
  static constexpr int kReadoutFps = 30;

  enum class Kind { move, duplicate };

  // Starts the drag of `item` (the block under the press): decides the
  // kind from `modifiers`, makes the drag set, takes the snap candidates,
  // sets the cursor, starts edge autoscrolling and shows the spare lane.
  ClipDrag(ProjectStore& store, EditorUIState& ui, const LaneItemIndex::Item& item,
           Qt::KeyboardModifiers modifiers, double playhead);
  ~ClipDrag();
  ClipDrag(const ClipDrag&) = delete;
  ClipDrag& operator=(const ClipDrag&) = delete;

  Kind kind() const { return kind_; }

  // One pointer change: `translation` since the press (points, screen
  // axes), the modifiers now held and the pointer in the viewport's
  // coordinates (for the readout).
  void change(QPointF translation, Qt::KeyboardModifiers modifiers, QPointF viewportPoint);
  // Re-runs the last change with other modifiers (Ctrl pressed or released
  // while the pointer rests).
  void modifiersChanged(Qt::KeyboardModifiers modifiers);
  // Ends the drag and drops the ghost.
  void finish();
  // Ends the drag without changing the document (the gesture was cancelled).
  void abandon();

 private:
  struct Snap {
    double point = 0;
    bool trailing = false;
  };
  // The start `proposed` turns into, updating the held snap.
  double snapped(double proposed);
  void endFeedback();

  ProjectStore& store_;
  EditorUIState& ui_;
  LaneItemIndex::Kind itemKind_;
  QUuid id_;
  double start_ = 0;   // the dragged item's start, seconds
  double length_ = 0;  // its timeline length, seconds
  int track_ = 0;
  Kind kind_ = Kind::move;
  qreal hScrollAtStart_ = 0;
  QList<double> snapCands_;
  std::optional<Snap> snapHeld_;
  QString cursorOwner_;
  QPointF lastTranslation_;
  QPointF lastViewportPoint_;
  bool ended_ = false;
};
