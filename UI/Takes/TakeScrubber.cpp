#include "UI/Takes/TakeScrubber.h"

#include "Design/QorColors.h"
#include "Engine/Playback/PlayheadClock.h"
#include "UI/Takes/TakeCardFrame.h"
#include "UI/Timeline/WaveformBars.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TakeScrubber::TakeScrubber(PlayheadClock& clock, QWidget* parent)
    : QWidget(parent), clock_(&clock), peaks_(new WaveformPeaks(this)) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(40);
  setCursor(Qt::PointingHandCursor);
  connect(&clock, &PlayheadClock::currentTimeChanged, this, qOverload<>(&QWidget::update));
  connect(peaks_, &WaveformPeaks::loaded, this, qOverload<>(&QWidget::update));
}

void TakeScrubber::setRange(const Range& range) {
  if (range == range_) return;
  range_ = range;
  update();
}

void TakeScrubber::setDimmed(bool dimmed) {
  if (dimmed == dimmed_) return;
  dimmed_ = dimmed;
  update();
}

double TakeScrubber::played(const Range& range, double now) {
  if (!(range.sourceDuration > 0)) return 0;
  const double r = (now - range.timelineStart) / range.sourceDuration;
  if (r <= 0) return 0;
  if (r >= 1) return 1;
  return r;
}

double TakeScrubber::played() const { return played(range_, clock_ ? clock_->currentTime() : 0); }

bool TakeScrubber::showsPlayhead() const {
  const double p = played();
  return p > 0 && p < 1;
}

void TakeScrubber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TakeCardFrame::paintBehind(p, this);
  const double w = width(), h = height();
  QList<QRectF> bars;
  if (const QList<float>* peaks = peaks_->peaks(range_.url))
    bars = WaveformBars::bars(*peaks, range_.sourceStart, range_.sourceDuration, w, h);
  const auto draw = [&](const QColor& colour) {
    for (const QRectF& b : bars) p.fillRect(b, colour);
  };
  draw(QorColors::white(dimmed_ ? 0.10 : 0.18));
  const double played = this->played();
  if (played > 0) {
    QColor accent = QorColors::accent;
    accent.setAlphaF(dimmed_ ? 0.3f : 1.0f);
    p.save();
    p.setClipRect(QRectF(0, 0, w * played, h));  // the mask over the played part
    draw(accent);
    p.restore();
  }
  if (played > 0 && played < 1)
    p.fillRect(QRectF(played * w - 0.75, 0, 1.5, h), QorColors::accentHi);
}

void TakeScrubber::report(double x) {
  const double w = width();
  if (w <= 0 || !seek) return;
  seek(std::min(1.0, std::max(0.0, x / w)));
}

void TakeScrubber::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  pressX_ = e->position().x();
  dragging_ = false;
}

void TakeScrubber::mouseMoveEvent(QMouseEvent* e) {
  if (!pressX_) return QWidget::mouseMoveEvent(e);
  const double x = e->position().x();
  if (!dragging_ && std::abs(x - *pressX_) < 2) return;
  dragging_ = true;
  report(x);
}

void TakeScrubber::mouseReleaseEvent(QMouseEvent* e) {
  if (!pressX_ || e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  if (!dragging_) report(*pressX_);
  pressX_.reset();
  dragging_ = false;
}
