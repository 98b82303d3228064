#include "UI/Shell/TimelineResizeHandle.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TimelineResizeHandle::TimelineResizeHandle(EditorUIState& uiState, QWidget* parent)
    : QWidget(parent), uiState_(&uiState) {
  setObjectName(QStringLiteral("timelineResizeHandle"));
  setFixedHeight(kStripHeight);
  setAttribute(Qt::WA_Hover);
}

QRectF TimelineResizeHandle::capsuleRect() const {
  return QRectF((width() - 44) / 2.0, (height() - 4) / 2.0, 44, 4);
}

void TimelineResizeHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(hovered_ ? 0.28 : 0.10));
  p.drawRoundedRect(capsuleRect(), 2, 2);
}

void TimelineResizeHandle::setHovered(bool on) {
  if (hovered_ == on) return;
  hovered_ = on;
  if (uiState_) {
    if (on)
      uiState_->cursors().set(Qt::SizeVerCursor, kCursorOwner);
    else
      uiState_->cursors().clear(kCursorOwner);
  }
  update();
}

void TimelineResizeHandle::enterEvent(QEnterEvent*) { setHovered(true); }
void TimelineResizeHandle::leaveEvent(QEvent*) { setHovered(false); }

void TimelineResizeHandle::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->globalPosition();
}

void TimelineResizeHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!pressedAt_ || !uiState_) return;
  const double dx = event->globalPosition().x() - pressedAt_->x();
  const double dy = event->globalPosition().y() - pressedAt_->y();
  if (!startHeight_ && std::hypot(dx, dy) < 1) return;  // not a drag yet
  if (!startHeight_) {
    startHeight_ = uiState_->timelinePanelHeight();
    uiState_->setIsResizingTimeline(true);
  }
  uiState_->userSizedPanel = true;
  uiState_->setTimelinePanelHeight(std::min(std::max(*startHeight_ - dy, kMinHeight), kMaxHeight));
}

void TimelineResizeHandle::mouseReleaseEvent(QMouseEvent*) {
  pressedAt_.reset();
  if (!startHeight_) return;
  startHeight_.reset();
  if (uiState_) uiState_->setIsResizingTimeline(false);
}
