#pragma once
// The transparent layer over the fitted preview picture, beneath the motion
// overlay, on which the user acts on the text clips on screen (motion clips
// made only of text layers): a click selects the clip, a drag moves it, a
// double click opens a field over it whose Return writes the new words.
//
// A clip's box is its first layer laid out on the project's canvas
// (MotionRenderer::layoutText), scaled to the overlay and grown by 8
// points; the selected clip's box carries an accent outline. Presses outside
// the boxes go on to the picture, and under the razor tool the overlay takes
// no pointer input at all. The motion overlay is its child, covering it:
// what that one leaves (outside its own boxes) reaches this one.
//
// A drag is live: every move publishes the document with all the clip's
// layers moved by the pointer's travel (each keeps its place relative to
// the others, clamped to the frame) and the release records one undo step.
// A commit writes the trimmed text into the first text layer, the prompt
// and the name (its first 24 characters); a blank or unchanged text writes
// nothing. Clips on locked tracks can be selected, not moved or retyped.
// Main thread only.

#include "Engine/Model/ProjectState.h"
#include "UI/Canvas/CanvasOverlayEditor.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class EditorUIState;
class PreviewEngine;
class ProjectStore;

class TextCanvasOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kBoxMargin = 8;

  struct Hit {
    QUuid id;
    QRectF rect;  // overlay coordinates
    QString layerText;
    bool operator==(const Hit&) const = default;
  };

  TextCanvasOverlay(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
                    std::function<double()> coarseTime, QWidget* parent = nullptr);

  // The box of a text laid out `layout` (fractions of the frame) with its
  // anchor point at `at` (fractions), on an overlay of `size`: centred on
  // the point, or starting at it for a left anchor, grown by kBoxMargin.
  static QRectF boxOf(QSizeF layout, QPointF at, bool leftAnchor, QSizeF size);
  // The text clips of `state` on screen at `time` on an overlay of `size`.
  static QList<Hit> hitsOf(const ProjectState& state, QSizeF size, double time);
  const QList<Hit>& hits() const { return hits_; }
  CanvasOverlayEditor* editor() const { return editor_; }
  const std::optional<QUuid>& editingID() const { return editingID_; }

  void coarseTimeChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void refresh();
  void followTool();
  bool locked(const QUuid& id) const;
  std::optional<Hit> hitAt(QPointF point) const;
  void beginEditing(const Hit& hit);
  void commitEditing(const QString& draft);
  void closeEditor();
  // While a field is open: the preview without the words it retypes.
  void showEditedPreview();
  void dragChanged(QPointF at);

  ProjectStore& store_;
  EditorUIState& ui_;
  PreviewEngine& engine_;
  std::function<double()> coarseTime_;
  QList<Hit> hits_;

  CanvasPress press_;
  std::optional<Hit> pressed_;
  // The document when the drag began; set means a drag is under way.
  std::optional<ProjectState> dragBase_;

  std::optional<QUuid> editingID_;
  QString editingText_;  // the clip's words when editing began
  QString draft_;
  QPointer<CanvasOverlayEditor> editor_;
};
