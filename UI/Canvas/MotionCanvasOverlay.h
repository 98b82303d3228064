#pragma once
// The transparent layer over the fitted preview picture on which the user
// acts on the visible layers of motion clips: hovering outlines the layer
// or web element under the pointer (open-hand cursor), a click selects its
// clip and records it as the editor's motion focus, a drag moves a layer
// live (one undo step at the end) or gives a web element a CSS "translate"
// on release, and a double click on text opens a field over it that writes
// the text back into the layer or the web document's text slot.
//
// Clips made only of text layers belong to the text overlay beneath. The
// targets are the hit test's (MotionHitTest) at the coarse playhead time,
// recomputed whenever the document, the time or the size changes; a
// target's box is its rectangle scaled to the overlay and grown by 4
// points. It lies over the text overlay as that one's child, so presses
// outside its boxes, which it ignores, reach the text overlay. Clicks and
// drags go to the last box holding the point; hover follows the hit test
// on the rectangles themselves. Under the razor tool the overlay takes no
// pointer input at all. Clips on locked tracks are outlined and can be
// picked but not moved or retyped.
// Main thread only.

#include "Engine/Model/ProjectState.h"
#include "Engine/MotionRenderer/MotionHitTest.h"
#include "UI/Canvas/CanvasOverlayEditor.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EditorUIState;
class PreviewEngine;
class ProjectStore;

class MotionCanvasOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kBoxMargin = 4;
  static constexpr double kChipRise = 18;

  MotionCanvasOverlay(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
                      std::function<double()> coarseTime, QWidget* parent = nullptr);

  // The targets shown, in drawing order.
  const QList<MotionHitTest::Target>& targets() const { return targets_; }
  // A target's box in overlay coordinates.
  QRectF box(const MotionHitTest::Target& target) const;
  // The targets of `state` at `time` on an overlay of `size` points.
  static QList<MotionHitTest::Target> targetsOf(const ProjectState& state, QSizeF size,
                                                double time);
  const std::optional<QString>& hoveredID() const { return hoveredID_; }
  CanvasOverlayEditor* editor() const { return editor_; }

  // A web element's "translate" override in document pixels, (0, 0) when
  // it has none or the target is a whole layer.
  QPointF currentTranslate(const MotionHitTest::Target& target) const;

  // Follows the coarse playhead time: clears the hover and recomputes.
  void coarseTimeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void refresh();
  // Recomputes once the events in hand are done (many notices, one pass).
  void refreshSoon();
  void followTool();
  bool locked(const MotionHitTest::Target& target) const;
  std::optional<MotionHitTest::Target> boxAt(QPointF point) const;
  void hover(QPointF point);
  void pick(const MotionHitTest::Target& target);
  void beginEditing(const MotionHitTest::Target& target);
  void commitEditing(const QString& draft);
  void closeEditor();
  // While a field is open: the preview without the words it retypes.
  void showEditedPreview();
  void dragChanged(QPointF at);
  void dragEnded(QPointF at);
  QRectF chipRect(const MotionHitTest::Target& target, QString* label) const;

  ProjectStore& store_;
  EditorUIState& ui_;
  PreviewEngine& engine_;
  std::function<double()> coarseTime_;
  QList<MotionHitTest::Target> targets_;
  std::optional<QString> hoveredID_;
  bool refreshQueued_ = false;

  // The press in progress and its box's target.
  CanvasPress press_;
  std::optional<MotionHitTest::Target> pressed_;
  bool dragSetUp_ = false;
  std::optional<QPointF> dragBase_;
  std::optional<ProjectState> dragUndoBase_;

  std::optional<MotionHitTest::Target> editing_;
  QString draft_;
  QPointer<CanvasOverlayEditor> editor_;
};
