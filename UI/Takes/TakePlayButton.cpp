#include "UI/Takes/TakePlayButton.h"

#include "Design/QorColors.h"
#include "UI/Common/ChatGlyphs.h"
#include "UI/Takes/TakeFade.h"

#include <QEvent>
#include <QPainter>
#include <QRadialGradient>

TakePlayButton::TakePlayButton(QWidget* parent) : QAbstractButton(parent) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  hover_ = new TakeFade(this, 130, QEasingCurve::OutQuad);
  swap_ = new TakeFade(this, 130, QEasingCurve::InOutQuad);
  from_ = to_ = look(isEnabled(), false);
}

TakePlayButton::Look TakePlayButton::look(bool enabled, bool hovered) {
  if (!enabled) return {QorColors::fg20, 0, 6, 1};
  return {hovered ? QorColors::accentHi : QorColors::accent, 0.35, hovered ? 10.0 : 6.0,
          hovered ? 1.05 : 1.0};
}

void TakePlayButton::follow() {
  const Look next = look(isEnabled(), hovered_);
  if (next == to_) return;
  const double t = hover_->progress();
  from_ = {
      TakeFade::mix(from_.fill, to_.fill, t), TakeFade::mix(from_.glowOpacity, to_.glowOpacity, t),
      TakeFade::mix(from_.glowRadius, to_.glowRadius, t), TakeFade::mix(from_.scale, to_.scale, t)};
  to_ = next;
  hover_->restart();
}

void TakePlayButton::setPlaying(bool playing) {
  if (playing == playing_) return;
  playing_ = playing;
  swap_->restart();
}

void TakePlayButton::enterEvent(QEnterEvent* e) {
  hovered_ = true;
  follow();
  QAbstractButton::enterEvent(e);
}

void TakePlayButton::leaveEvent(QEvent* e) {
  hovered_ = false;
  follow();
  QAbstractButton::leaveEvent(e);
}

void TakePlayButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) follow();
  QAbstractButton::changeEvent(e);
}

bool TakePlayButton::hitButton(const QPoint& pos) const {
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  return d.x() * d.x() + d.y() * d.y() <= 17.0 * 17.0;
}

void TakePlayButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = hover_->progress();
  const Look l{
      TakeFade::mix(from_.fill, to_.fill, t), TakeFade::mix(from_.glowOpacity, to_.glowOpacity, t),
      TakeFade::mix(from_.glowRadius, to_.glowRadius, t), TakeFade::mix(from_.scale, to_.scale, t)};
  const QPointF c = QRectF(rect()).center();
  p.translate(c);
  p.scale(l.scale, l.scale);
  if (l.glowOpacity > 0) {
    const double outer = 17 + l.glowRadius;
    QRadialGradient glow(QPointF(0, 0), outer);
    QColor in = QorColors::accent, out = QorColors::accent;
    in.setAlphaF(float(l.glowOpacity));
    out.setAlphaF(0);
    glow.setColorAt(17 / outer * 0.8, in);
    glow.setColorAt(1, out);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), outer, outer);
  }
  p.setPen(Qt::NoPen);
  p.setBrush(l.fill);
  p.drawEllipse(QPointF(0, 0), 17, 17);
  // The new symbol fades in over the old one.
  const double s = swap_->progress();
  const auto symbol = [&](bool pause, double opacity) {
    if (opacity <= 0) return;
    p.setOpacity(opacity);
    const double dx = pause ? 0 : 1;  // the play triangle sits 1 pt right
    ChatGlyphs::paint(p, pause ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                      QRectF(-6 + dx, -6, 12, 12), QorColors::ink);
  };
  symbol(!playing_, 1 - s);
  symbol(playing_, s);
}
