#include "UI/Timeline/TimelineScrollbar.h"

#include "Design/Motion.h"
#include "Design/QorColors.h"
#include "Engine/EditorState/CursorCoordinator.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

TimelineScrollbar::TimelineScrollbar(Qt::Orientation orientation, qreal minThumb, QString capOwner,
                                     Qt::CursorShape capCursor, CursorCoordinator& cursors,
                                     TimelineViewport& viewport, QWidget* parent)
    : QWidget(parent),
      viewport_(viewport),
      orientation_(orientation),
      minThumb_(minThumb),
      capOwner_(std::move(capOwner)),
      capCursor_(capCursor),
      cursors_(cursors),
      hover_(new AnimatedValue(0, this)) {
  setMouseTracking(true);
  connect(hover_, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
  if (orientation_ == Qt::Vertical)
    setFixedWidth(int(kThickness));
  else
    setFixedHeight(int(kThickness));
}

TimelineScrollbar::~TimelineScrollbar() { setCapCursor(false); }

void TimelineScrollbar::setExtent(qreal viewportLength, qreal contentLength) {
  if (viewportLength == viewportLength_ && contentLength == contentLength_) return;
  viewportLength_ = viewportLength;
  contentLength_ = contentLength;
  update();
}

qreal TimelineScrollbar::trackLength() const {
  return orientation_ == Qt::Vertical ? height() : width();
}

qreal TimelineScrollbar::thumbLength() const {
  const qreal visible = std::min<qreal>(viewportLength_ / std::max<qreal>(contentLength_, 1), 1);
  return std::max(visible * trackLength(), minThumb_);
}

qreal TimelineScrollbar::maxScroll() const {
  return std::max<qreal>(contentLength_ - viewportLength_, 0);
}

qreal TimelineScrollbar::thumbOffset() const {
  const qreal max = maxScroll();
  qreal f = 0;
  if (max > 0) {
    f = scroll() / max;
    f = std::isnan(f) ? 0 : std::clamp<qreal>(f, 0, 1);
  }
  return (trackLength() - thumbLength()) * f;
}

TimelineScrollbar::Part TimelineScrollbar::partAt(QPointF p) const {
  if (!rect().contains(p.toPoint())) return Part::none;
  const qreal a = along(p);
  const qreal start = thumbOffset();
  const qreal end = start + thumbLength();
  if (a >= start - kCapSlop && a < start + kCapLength + kCapSlop) return Part::startCap;
  if (a >= end - kCapLength - kCapSlop && a < end + kCapSlop) return Part::endCap;
  if (a >= start && a < end) return Part::body;
  return Part::track;
}

QRectF TimelineScrollbar::segment(qreal from, qreal length, qreal thickness) const {
  const qreal across = (kThickness - thickness) / 2;
  return orientation_ == Qt::Vertical ? QRectF(across, from, thickness, length)
                                      : QRectF(from, across, length, thickness);
}

double TimelineScrollbar::hoverShown() const { return hover_->value(); }

void TimelineScrollbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double h = hover_->value();
  if (h > 0) {
    p.setBrush(QorColors::white(0.04 * h));
    p.drawRoundedRect(segment(0, trackLength(), kStroke), 3, 3);
  }
  const qreal start = thumbOffset();
  const qreal length = thumbLength();
  p.setBrush(QorColors::white(Motion::mix(0.10, 0.22, h)));
  p.drawRoundedRect(segment(start + kCapLength, length - 2 * kCapLength, kStroke), 2.5, 2.5);
  QColor cap = QorColors::accent;
  cap.setAlphaF(0.85);
  p.setBrush(Motion::mix(QorColors::white(0.16), cap, h));
  p.drawRoundedRect(segment(start, kCapLength, kStroke), 2.5, 2.5);
  p.drawRoundedRect(segment(start + length - kCapLength, kCapLength, kStroke), 2.5, 2.5);
}

void TimelineScrollbar::setCapCursor(bool on) {
  if (on == capCursorShown_) return;
  capCursorShown_ = on;
  if (on)
    cursors_.set(capCursor_, capOwner_);
  else
    cursors_.clear(capOwner_);
}

void TimelineScrollbar::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  hovered_ = true;
  hover_->to(1, MotionTiming::easeInOut(0.12));
  const Part part = partAt(event->position());
  setCapCursor(part == Part::startCap || part == Part::endCap);
}

void TimelineScrollbar::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  hovered_ = false;
  hover_->to(0, MotionTiming::easeInOut(0.12));
  if (pressed_ == Part::none) setCapCursor(false);
}

void TimelineScrollbar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  hovered_ = false;
  hover_->set(0);
  setCapCursor(false);
}

void TimelineScrollbar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = partAt(event->position());
  pressGlobal_ = event->globalPosition();
  dragging_ = false;
}

void TimelineScrollbar::mouseMoveEvent(QMouseEvent* event) {
  if (pressed_ == Part::none) {
    const Part part = partAt(event->position());
    setCapCursor(part == Part::startCap || part == Part::endCap);
    return;
  }
  const QPointF d = event->globalPosition() - pressGlobal_;
  if (!dragging_ && std::hypot(d.x(), d.y()) < 1) return;
  const qreal translation = orientation_ == Qt::Vertical ? d.y() : d.x();
  switch (pressed_) {
    case Part::body: {
      if (!dragStartScroll_) dragStartScroll_ = scroll();
      const qreal travel = std::max<qreal>(trackLength() - thumbLength(), 1);
      const qreal max = maxScroll();
      setScroll(std::clamp<qreal>(*dragStartScroll_ + translation / travel * max, 0, max));
      break;
    }
    case Part::startCap:
    case Part::endCap:
      if (!dragging_) capDragStarted(pressed_);
      capDragged(pressed_, translation);
      break;
    default:
      break;
  }
  dragging_ = true;
  update();
}

void TimelineScrollbar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (dragging_ && (pressed_ == Part::startCap || pressed_ == Part::endCap)) capDragEnded();
  pressed_ = Part::none;
  dragging_ = false;
  dragStartScroll_.reset();
  const Part part = partAt(event->position());
  setCapCursor(hovered_ && (part == Part::startCap || part == Part::endCap));
  update();
}

void TimelineScrollbar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const Part part = partAt(event->position());
  if (part == Part::body || part == Part::startCap || part == Part::endCap) reset();
  pressed_ = Part::none;
  update();
}
