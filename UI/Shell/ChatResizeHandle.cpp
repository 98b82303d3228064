#include "UI/Shell/ChatResizeHandle.h"

#include "Design/FrostedBackdrop.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

ChatResizeHandle::ChatResizeHandle(EditorUIState& uiState, QWidget* parent)
    : QWidget(parent), uiState_(&uiState) {
  setObjectName(QStringLiteral("chatResizeHandle"));
  setFixedWidth(kHitWidth);
  setAttribute(Qt::WA_Hover);
}

void ChatResizeHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF line((width() - 1) / 2.0, 0, 1, height());
  // The frosted backdrop (black at 0.56 over the material) under the line.
  p.fillRect(line, QorColors::over(QorColors::white(0),
                                   VisualEffectBlur::fill(VisualEffectBlur::Material::hudWindow)));
  QColor tint(Qt::black);
  tint.setAlphaF(0.56f);
  p.fillRect(line, tint);
  p.fillRect(line, hovered_ ? QorColors::borderStrong : QorColors::borderFaint);
}

void ChatResizeHandle::setHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  if (uiState_) {
    if (on)
      uiState_->cursors().set(Qt::SizeHorCursor, kCursorOwner);
    else
      uiState_->cursors().clear(kCursorOwner);
  }
  update();
}

void ChatResizeHandle::enterEvent(QEnterEvent*) { setHovered(true); }
void ChatResizeHandle::leaveEvent(QEvent*) { setHovered(false); }

void ChatResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->globalPosition();
}

void ChatResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_ || !uiState_) return;
  const double dx = event->globalPosition().x() - pressedAt_->x();
  const double dy = event->globalPosition().y() - pressedAt_->y();
  if (!startWidth_ && std::hypot(dx, dy) < 1) return;  // not a drag yet
  if (!startWidth_) startWidth_ = uiState_->chatWidth();
  uiState_->setChatWidth(std::min(std::max(*startWidth_ + dx, kMinWidth), kMaxWidth));
}

void ChatResizeHandle::mouseReleaseEvent(QMouseEvent*) {
  pressedAt_.reset();
  startWidth_.reset();
}

void ChatResizeHandle::mouseDoubleClickEvent(QMouseEvent*) {
  if (uiState_) uiState_->setChatWidth(kResetWidth);
}
