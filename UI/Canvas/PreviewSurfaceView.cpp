#include "UI/Canvas/PreviewSurfaceView.h"

#include "Engine/Playback/PreviewEngine.h"
#include "Platform/Preview/PreviewSurface.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

// Carries the render thread's "presented" to the widget. The widget cuts
// `target` under `lock` before it dies, so a post never reaches a dead widget.
struct PreviewSurfaceView::Relay {
  std::mutex lock;
  QWidget* target = nullptr;
  std::atomic<bool> pending{false};  // a repaint is already queued
};

PreviewSurfaceView::PreviewSurfaceView(PreviewEngine& engine, QWidget* parent)
    : QWidget(parent),
      surface_(std::make_shared<PreviewSurface>()),
      relay_(std::make_shared<Relay>()) {
  setObjectName(QStringLiteral("previewSurface"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  relay_->target = this;
  surface_->setOnPresented([relay = relay_] {
    if (relay->pending.exchange(true)) return;
    std::lock_guard guard(relay->lock);
    if (relay->target)
      QMetaObject::invokeMethod(
          relay->target,
          [relay] {
            relay->pending = false;
            if (relay->target) relay->target->update();
          },
          Qt::QueuedConnection);
  });
  updateDrawableSize();
  engine_ = &engine;
  handOver();
}

PreviewSurfaceView::~PreviewSurfaceView() {
  {
    std::lock_guard guard(relay_->lock);
    relay_->target = nullptr;
  }
  surface_->setOnPresented(nullptr);
  if (engine_ && engine_->surface() == surface_) engine_->setSurface(nullptr);
}

void PreviewSurfaceView::setEngine(PreviewEngine& engine) {
  if (engine_ == &engine) return;
  engine_ = &engine;
  handOver();
}

void PreviewSurfaceView::handOver() {
  if (engine_) engine_->setSurface(surface_);  // marks dirty, then wakes
}

QSize PreviewSurfaceView::drawableSize(QSizeF points, double scale) {
  double pw = points.width() * scale;
  double ph = points.height() * scale;
  const double longest = std::max(pw, ph);
  if (longest > kMaxDrawable) {
    const double k = kMaxDrawable / longest;
    pw = std::round(pw * k);
    ph = std::round(ph * k);
  }
  const auto side = [](double v) {
    const double r = std::round(v);  // halves away from zero
    return std::isfinite(r) ? int(std::max(1.0, r)) : 1;
  };
  return {side(pw), side(ph)};
}

double PreviewSurfaceView::backingScale() const {
  return window() && window()->windowHandle() ? devicePixelRatioF() : 2.0;
}

bool PreviewSurfaceView::updateDrawableSize() {
  const double scale = backingScale();
  surface_->setContentsScale(scale);
  const bool changed = surface_->setDrawableSize(drawableSize(QSizeF(size()), scale));
  if (changed && engine_ && engine_->surface() == surface_) engine_->markDirty();
  return changed;
}

void PreviewSurfaceView::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  update();
}

void PreviewSurfaceView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateDrawableSize();
}

void PreviewSurfaceView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Follow the window to screens of another backing scale.
  if (QWindow* handle = window()->windowHandle()) {
    disconnect(screenConnection_);
    screenConnection_ =
        connect(handle, &QWindow::screenChanged, this, [this] { updateDrawableSize(); });
  }
  updateDrawableSize();
}

bool PreviewSurfaceView::event(QEvent* event) {
  if (event->type() == QEvent::ScreenChangeInternal) updateDrawableSize();
  return QWidget::event(event);
}

void PreviewSurfaceView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
  p.setClipPath(clip);
  p.fillRect(rect(), Qt::black);
  const QImage frame = surface_->currentFrame();  // shared, not copied
  if (!frame.isNull()) p.drawImage(QRectF(rect()), frame);
}
