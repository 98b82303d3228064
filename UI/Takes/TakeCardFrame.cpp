#include "UI/Takes/TakeCardFrame.h"

#include "Design/FrostedBackdrop.h"
#include "Design/QorColors.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath roundedFrame(const QRectF& r) {
  QPainterPath path;
  path.addRoundedRect(r, TakeCardFrame::kRadius, TakeCardFrame::kRadius);
  return path;
}

// A soft shadow of `shape` in `size`: the shape drawn small and scaled back
// up smooth, which blurs it by about the given radius.
QImage softShadow(const QSize& size, const QRectF& shape, double radius, double opacity) {
  const double shrink = std::max(1.0, radius / 3);
  const QSize small(std::max(1, int(size.width() / shrink)),
                    std::max(1, int(size.height() / shrink)));
  QImage tiny(small, QImage::Format_ARGB32_Premultiplied);
  tiny.fill(Qt::transparent);
  {
    QPainter p(&tiny);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(1 / shrink, 1 / shrink);
    p.fillPath(roundedFrame(shape), QColor(0, 0, 0, int(255 * opacity)));
  }
  return tiny.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TakeCardFrame::TakeCardFrame(QWidget* parent) : QWidget(parent) {
  setContentsMargins(kShadowRoom.left() + kPadding, kShadowRoom.top() + kPadding,
                     kShadowRoom.right() + kPadding, kShadowRoom.bottom() + kPadding);
}

QRectF TakeCardFrame::frameRect() const {
  return QRectF(rect()).marginsRemoved(QMarginsF(kShadowRoom));
}

QColor TakeCardFrame::materialFill() {
  // The chat column's backdrop over the black window, then the thin
  // material's light veil.
  QColor soft = QorColors::bgSoft;
  soft.setAlphaF(0.34);
  const QColor column = QorColors::over(
      soft, QorColors::over(VisualEffectBlur::fill(VisualEffectBlur::Material::hudWindow),
                            QorColors::bg));
  return QorColors::over(QorColors::white(0.045), column);
}

void TakeCardFrame::paintFill(QPainter& p) const {
  const QRectF r = frameRect();
  const QPainterPath shape = roundedFrame(r);
  p.fillPath(shape, materialFill());
  QLinearGradient wash(r.topLeft(), r.bottomRight());
  QColor top = QorColors::accent, bottom = QorColors::accent;
  top.setAlphaF(0.11);
  bottom.setAlphaF(0.02);
  wash.setColorAt(0, top);
  wash.setColorAt(1, bottom);
  p.fillPath(shape, wash);
}

void TakeCardFrame::paintBehind(QPainter& p, const QWidget* child) {
  const TakeCardFrame* card = nullptr;
  for (const QWidget* w = child ? child->parentWidget() : nullptr; w && !card;
       w = w->parentWidget())
    card = qobject_cast<const TakeCardFrame*>(w);
  if (!card) {
    p.fillRect(child->rect(), QorColors::raised);
    return;
  }
  p.save();
  p.setClipRect(child->rect());
  p.translate(-QPointF(child->mapTo(card, QPoint(0, 0))));
  p.setRenderHint(QPainter::Antialiasing);
  card->paintFill(p);
  p.restore();
}

void TakeCardFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  shadow_ = softShadow(size(), frameRect().translated(0, 6), 18, 0.5);
}

void TakeCardFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!shadow_.isNull()) p.drawImage(0, 0, shadow_);
  paintFill(p);
  const QRectF r = frameRect();
  QLinearGradient edge(r.topLeft(), r.bottomLeft());
  edge.setColorAt(0, QorColors::white(0.20));
  edge.setColorAt(1, QorColors::white(0.05));
  p.setPen(QPen(QBrush(edge), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(roundedFrame(r.adjusted(0.5, 0.5, -0.5, -0.5)));
}
