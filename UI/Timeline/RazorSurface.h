#pragma once
// The transparent layer that turns the pointer into a blade while the razor
// tool is chosen. It lies over the ruler row and the lanes of a
// TimelineBody (as wide as the visible lanes, as high as the body), so
// while it is shown it takes every click there: the ruler and the clip
// blocks below get none. The scrollbars stay above it.
//
// Pointer: moving, pressing and dragging place the blade
// (RazorSurfaceModel); releasing the left button places it once more and
// cuts there, every track when Shift is held at the release. The blade
// cursor is shown through the cursor stack under the owner "razorTool"
// from entering to leaving; hiding the surface (the tool switched while the
// pointer rests on it) also releases the cursor and clears the blade and
// the snap flash.
//
// Main thread only.

#include "UI/Timeline/RazorSurfaceModel.h"

#include <QWidget>

class EditorUIState;
class ProjectStore;
class TimelineBody;
class TimelinePlayhead;

class RazorSurface : public QWidget {
  Q_OBJECT

 public:
  static const QString kCursorOwner;  // "razorTool"

  // A child of `body`, placing itself on every layout pass; shown only
  // while the tool is razor. The shared objects must outlive it.
  RazorSurface(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
               TimelineBody& body);
  ~RazorSurface() override;

  const RazorSurfaceModel& model() const { return model_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow();  // geometry, visibility and the model's inputs from the body
  void pointerAt(QPointF p);
  void released();

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelinePlayhead& playhead_;
  TimelineBody& body_;
  RazorSurfaceModel model_;
  bool cursorShown_ = false;
};
