#pragma once
// The strip between the preview and the timeline panel: a 44 x 4 point
// capsule (white at 0.28 while hovered, 0.10 otherwise) centred in a strip
// 12 points high that takes the pointer over its whole width. Dragging sets
// EditorUIState::timelinePanelHeight to the height at the drag's start
// minus the pointer's vertical travel in window coordinates (dragging up
// makes the panel taller), clamped to kMinHeight...kMaxHeight, with no
// easing; the drag is recognised after 1 point of travel. During a drag
// isResizingTimeline is true; the first drag sets userSizedPanel for good.
// No double-click action. While hovered it holds the up-down resize cursor
// under the owner "timelinePanelDivider". Main thread.

#include <QPointer>
#include <QWidget>

#include <optional>

class EditorUIState;

class TimelineResizeHandle : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kMinHeight = 110;
  static constexpr qreal kMaxHeight = 620;
  static constexpr int kStripHeight = 12;
  static inline const QString kCursorOwner = QStringLiteral("timelinePanelDivider");

  explicit TimelineResizeHandle(EditorUIState& uiState, QWidget* parent = nullptr);

  bool hovered() const { return hovered_; }
  std::optional<qreal> startHeight() const { return startHeight_; }
  // The capsule in widget coordinates.
  QRectF capsuleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void setHovered(bool on);

  QPointer<EditorUIState> uiState_;
  bool hovered_ = false;
  std::optional<QPointF> pressedAt_;  // global
  std::optional<qreal> startHeight_;
};
