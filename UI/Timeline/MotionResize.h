#pragma once
// The duration drag of a motion clip block's edge handle. Live: every
// change rebuilds the document from the one the drag began with, applies
// EditorOps::applyMotionResize (0.5 s … 60 s, neighbours and time 0 as its
// bounds; the leading edge shifts the motion clock so the content keeps its
// place) and publishes it without an undo step; finish() records the drag
// as one undo step. No snapping. The readout: "±change" over the new length,
// both at 30 fps.
//
// Main thread only. One instance per drag.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ProjectState.h"

#include <QPointF>
#include <QString>
#include <QUuid>

class EditorUIState;
class ProjectStore;

class MotionResize {
 public:
  static constexpr int kReadoutFps = 30;

  MotionResize(ProjectStore& store, EditorUIState& ui, const QUuid& id, EditorOps::TrimEdge edge);
  ~MotionResize();
  MotionResize(const MotionResize&) = delete;
  MotionResize& operator=(const MotionResize&) = delete;

  void change(qreal translationX, QPointF viewportPoint);
  void finish();

 private:
  ProjectStore& store_;
  EditorUIState& ui_;
  QUuid id_;
  EditorOps::TrimEdge edge_;
  ProjectState base_;
  qreal hScrollAtStart_ = 0;
  QString cursorOwner_;
  bool ended_ = false;
};
