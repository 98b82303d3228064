#pragma once
// The chat column's trailing edge: a 1-point line (strong while hovered)
// over a frosted backdrop, with a 9-point-wide hit area centred on it.
// Dragging sets EditorUIState::chatWidth to the width at the drag's start
// plus the pointer's horizontal travel in window coordinates, clamped to
// kMinWidth...kMaxWidth, with no easing; the drag is recognised after 1
// point of travel. A double click sets kResetWidth. While hovered it holds
// the left-right resize cursor under the owner "chatDivider". Main thread.

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <optional>

class EditorUIState;

class ChatResizeHandle : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kMinWidth = 248;
  static constexpr qreal kMaxWidth = 520;
  static constexpr qreal kResetWidth = 320;
  static constexpr int kHitWidth = 9;
  static inline const QString kCursorOwner = QStringLiteral("chatDivider");

  explicit ChatResizeHandle(EditorUIState& uiState, QWidget* parent = nullptr);

  bool hovered() const { return hovered_; }
  // chatWidth when the current drag began; none between drags.
  std::optional<qreal> startWidth() const { return startWidth_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void setHovered(bool on);

  QPointer<EditorUIState> uiState_;
  bool hovered_ = false;
  std::optional<QPointF> pressedAt_;  // global
  std::optional<qreal> startWidth_;
};
