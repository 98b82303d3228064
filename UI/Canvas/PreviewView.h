#pragma once
// The editor's centre column: the project's canvas fitted into the column
// (its render aspect, touching the column on one axis, centred), drawn as a
// black rounded frame (radius 14) with a faint 1 px border inside its edge
// and a soft shadow (black at 0.45, blur 22, 10 px down; none while the
// timeline panel is being resized). Inside it, the live picture
// (PreviewSurfaceView) while the document has a video or motion clip, else
// the empty state that invites a drop. The full-screen button sits in the
// top-right corner (inset 10) while the pointer is over the column or the
// preview is expanded, never without picture clips; it flips
// `isPreviewExpanded` and nothing else. The missing-media card of the
// shared tracker lies over the canvas's bottom-left corner.
// The surface view exists exactly while there are picture clips: it hands
// its surface to the engine when made and takes it back when it goes.
// Over the picture, at its size, lie the text and motion canvas overlays
// (attachOverlays), on which clips are picked, moved and retyped.
// Main thread only.

#include "Engine/Model/CanvasRatio.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

class EditorUIState;
class ExpandButton;
class MissingMediaCard;
class MotionCanvasOverlay;
class PlaybackController;
class PreviewEngine;
class PreviewSurfaceView;
class TextCanvasOverlay;
class ProjectStore;

class PreviewView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kCornerRadius = 14;
  static constexpr double kShadowBlur = 22;
  static constexpr double kShadowDrop = 10;

  PreviewView(ProjectStore& store, EditorUIState& ui, PreviewEngine& engine,
              QWidget* parent = nullptr);

  // The canvas size for a space: the space itself when either side is not
  // above 0, else the ratio's render size scaled to touch the space.
  static QSizeF fittedSize(QSizeF space, CanvasRatio ratio);
  // Where the canvas lies in this widget.
  QRectF canvasRect() const;
  bool hasPicture() const;
  bool isHovered() const { return hovered_; }
  bool castsShadow() const;

  // Lays the text overlay and above it the motion overlay over the picture,
  // following `playback`'s coarse playhead time.
  void attachOverlays(PlaybackController& playback);
  TextCanvasOverlay* textOverlay() const { return textOverlay_; }
  MotionCanvasOverlay* motionOverlay() const { return motionOverlay_; }

  // The live picture's widget; null while the empty state shows.
  PreviewSurfaceView* surfaceView() const;
  QWidget* emptyState() const { return empty_; }
  ExpandButton* expandButton() const { return expand_; }
  MissingMediaCard* missingMediaCard() const { return missing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void follow();
  void relayout();
  QImage shadowFor(QSize canvas);

  ProjectStore& store_;
  EditorUIState& ui_;
  PreviewEngine& engine_;
  bool hovered_ = false;
  QPointer<PreviewSurfaceView> surface_;
  QWidget* empty_;
  QWidget* border_;
  ExpandButton* expand_;
  MissingMediaCard* missing_;
  TextCanvasOverlay* textOverlay_ = nullptr;
  MotionCanvasOverlay* motionOverlay_ = nullptr;
  QImage shadow_;
  QSize shadowSize_;
};
