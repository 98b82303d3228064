#include "Engine/EditorState/EdgeAutoscroller.h"

#include "Engine/EditorState/TimelineViewport.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QPointF> noKeyWindow() { return std::nullopt; }

// Speed for a depth into the zone (0 at the inner boundary, 1 at the edge).
qreal speedAt(qreal depth) {
  if (std::isnan(depth)) return EdgeAutoscroller::kMinSpeed;
  return (EdgeAutoscroller::kMaxSpeed - EdgeAutoscroller::kMinSpeed) * std::min<qreal>(depth, 1) +
         EdgeAutoscroller::kMinSpeed;
}

qreal axisSpeed(qreal p, qreal low, qreal high) {
  constexpr qreal zone = EdgeAutoscroller::kEdgeZone;
  if (p < low + zone) return speedAt((low + zone - p) / zone);
  if (p > high - zone) return -speedAt((p - (high - zone)) / zone);
  return 0;
}

}  // namespace

EdgeAutoscroller::EdgeAutoscroller(QObject* parent) : QObject(parent), pointer_(noKeyWindow) {}

EdgeAutoscroller::~EdgeAutoscroller() = default;

void EdgeAutoscroller::setPointerSource(PointerSource source) {
  pointer_ = source ? std::move(source) : PointerSource(noKeyWindow);
}

void EdgeAutoscroller::begin(TimelineViewport* viewport) {
  viewport_ = viewport;
  if (timer_) return;
  lastPointer_.reset();
  armed_ = false;
  timer_ = new QTimer(this);
  timer_->setTimerType(Qt::PreciseTimer);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &EdgeAutoscroller::tick);
  timer_->start();
}

void EdgeAutoscroller::end() {
  if (timer_) {
    timer_->stop();
    delete timer_;
    timer_ = nullptr;
  }
  viewport_ = nullptr;
}

QPointF EdgeAutoscroller::edgeSpeed(const QRectF& frame, const QPointF& pointer) {
  return {axisSpeed(pointer.x(), frame.left(), frame.right()),
          axisSpeed(pointer.y(), frame.top(), frame.bottom())};
}

void EdgeAutoscroller::tick() {
  TimelineViewport* viewport = viewport_;
  if (!viewport) return;
  const std::optional<QPointF> pointer = pointer_();
  if (!pointer) return;
  const QRectF frame = viewport->globalFrame;
  if (!(frame.width() > 1 && frame.height() > 1)) return;
  const QPointF speed = edgeSpeed(frame, *pointer);
  const bool inZone = speed.x() != 0 || speed.y() != 0;
  if (!inZone) {
    armed_ = false;
  } else if (!armed_) {
    // Into the zone by its own travel: from a place outside it, as the
    // frame stands now, or in it from the first reading on.
    if (!lastPointer_) {
      armed_ = true;
    } else if (*lastPointer_ != *pointer) {
      const QPointF before = edgeSpeed(frame, *lastPointer_);
      armed_ = before.x() == 0 && before.y() == 0;
    }
  }
  lastPointer_ = pointer;
  if (!armed_) return;
  // Not a user scroll; a vertical step still stops following the base.
  viewport->scrollBy(-speed.x(), -speed.y(), false);
}
