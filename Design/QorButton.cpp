#include "Design/QorButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

QColor mix(const QColor& a, const QColor& b, double t) {
  auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
  QColor c;
  c.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
            lerp(a.alphaF(), b.alphaF()));
  return c;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }

// Colours and numbers ease; font, shape and sizes switch at once.
ButtonLook between(const ButtonLook& from, const ButtonLook& to, double t) {
  if (t >= 1) return to;
  ButtonLook l = to;
  l.foreground = mix(from.foreground, to.foreground, t);
  l.fill = mix(from.fill, to.fill, t);
  l.border = mix(from.border, to.border, t);
  l.brighten = mix(from.brighten, to.brighten, t);
  l.shadowOpacity = mix(from.shadowOpacity, to.shadowOpacity, t);
  l.shadowRadius = mix(from.shadowRadius, to.shadowRadius, t);
  l.shadowOffsetY = mix(from.shadowOffsetY, to.shadowOffsetY, t);
  l.opacity = mix(from.opacity, to.opacity, t);
  l.scale = mix(from.scale, to.scale, t);
  return l;
}

QColor brightened(const QColor& c, double amount) {
  QColor out;
  out.setRgbF(std::min(1.0f, c.redF() + static_cast<float>(amount)),
              std::min(1.0f, c.greenF() + static_cast<float>(amount)),
              std::min(1.0f, c.blueF() + static_cast<float>(amount)), c.alphaF());
  return out;
}

QPainterPath shapePath(const ButtonLook& look, const QRectF& r) {
  QPainterPath path;
  switch (look.shape) {
    case ButtonLook::Shape::capsule:
      path.addRoundedRect(r, r.height() / 2, r.height() / 2);
      break;
    case ButtonLook::Shape::roundedRect:
      path.addRoundedRect(r, look.cornerRadius, look.cornerRadius);
      break;
    case ButtonLook::Shape::circle:
      path.addEllipse(r);
      break;
  }
  return path;
}

}  // namespace

QorButton::QorButton(QorButtonKind kind, const QString& text, QWidget* parent)
    : QAbstractButton(parent), kind_(kind) {
  setText(text);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  target_ = shown_ = from_ = buttonLook(kind_, state());
  animation_ = new QVariantAnimation(this);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shown_ = between(from_, target_, value.toDouble());
    update();
  });
  connect(this, &QAbstractButton::pressed, this, [this] { follow(pressAnimationMs(kind_)); });
  connect(this, &QAbstractButton::released, this, [this] { follow(pressAnimationMs(kind_)); });
}

QorButton::QorButton(QorButtonKind kind, const QIcon& symbol, QWidget* parent)
    : QorButton(kind, QString(), parent) {
  setIcon(symbol);
  setIconSize(QSize(16, 16));
}

ButtonState QorButton::state() const { return {isEnabled(), hovered_, isDown()}; }

int QorButton::room() const { return kind_ == QorButtonKind::primary ? kPrimaryRoom : kRoom; }

QSize QorButton::sizeHint() const {
  const ButtonLook look = buttonLook(kind_, {});
  QSize shape = look.size;
  if (shape.isEmpty()) {
    const QFontMetrics metrics(look.font);
    QSize label(metrics.horizontalAdvance(text()), metrics.height());
    if (!icon().isNull()) label = label.expandedTo(iconSize());
    shape = label.grownBy(look.padding);
  }
  return shape.grownBy(QMargins(room(), room(), room(), room()));
}

QRectF QorButton::shapeRect() const {
  const ButtonLook& look = target_;
  const QRectF area = QRectF(rect()).adjusted(room(), room(), -room(), -room());
  if (look.size.isEmpty()) return area;
  QRectF r{QPointF(), QSizeF(look.size)};
  r.moveCenter(area.center());
  return r;
}

void QorButton::follow(int durationMs) {
  const ButtonLook next = buttonLook(kind_, state());
  if (next == target_) return;
  animation_->stop();
  from_ = shown_;
  target_ = next;
  if (durationMs <= 0) {
    shown_ = target_;
    update();
    return;
  }
  animation_->setDuration(durationMs);
  animation_->start();
}

void QorButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  follow(hoverAnimationMs(kind_));
  QAbstractButton::enterEvent(event);
}

void QorButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  follow(hoverAnimationMs(kind_));
  QAbstractButton::leaveEvent(event);
}

void QorButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) follow(hoverAnimationMs(kind_));
  QAbstractButton::changeEvent(event);
}

void QorButton::paintEvent(QPaintEvent*) {
  const ButtonLook& look = shown_;
  const QRectF shape = shapeRect();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(look.opacity);
  p.translate(shape.center());
  p.scale(look.scale, look.scale);
  p.translate(-shape.center());

  const QPainterPath path = shapePath(look, shape);
  if (look.shadowOpacity > 0 && look.shadowRadius > 0) {
    // A soft shadow: rings of the shape, widening and fading out to the radius.
    const int rings = 6;
    p.setPen(Qt::NoPen);
    for (int i = rings; i >= 1; --i) {
      const double grow = look.shadowRadius * i / rings / 2;
      QColor shade(0, 0, 0);
      shade.setAlphaF(static_cast<float>(look.shadowOpacity / rings));
      p.setBrush(shade);
      p.drawPath(shapePath(look, shape.adjusted(-grow, -grow + look.shadowOffsetY, grow,
                                                grow + look.shadowOffsetY)));
    }
  }
  if (look.fill.alpha() > 0) p.fillPath(path, brightened(look.fill, look.brighten));
  if (look.borderWidth > 0 && look.border.alpha() > 0) {
    const double inset = look.borderWidth / 2;
    p.setPen(QPen(look.border, look.borderWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shapePath(look, shape.adjusted(inset, inset, -inset, -inset)));
  }

  if (!icon().isNull()) {
    // A symbolic icon takes the foreground colour.
    const QSize size = iconSize();
    QPixmap glyph = icon().pixmap(size, devicePixelRatio());
    QPainter tint(&glyph);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), look.foreground);
    tint.end();
    QRectF target{QPointF(), QSizeF(size)};
    target.moveCenter(shape.center());
    p.drawPixmap(target.toRect(), glyph);
  } else {
    p.setFont(look.font);
    p.setPen(look.foreground);
    p.drawText(shape, Qt::AlignCenter, text());
  }
}
