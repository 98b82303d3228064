#include "UI/Takes/TakeSpinner.h"

#include "Design/QorColors.h"
#include "UI/Takes/TakeCardFrame.h"

#include <QPainter>

TakeSpinner::TakeSpinner(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(sizeHint());
  turn_.setInterval(1000 / 24);
  connect(&turn_, &QTimer::timeout, this, [this] {
    step_ = (step_ + 1) % 24;
    update();
  });
}

void TakeSpinner::showEvent(QShowEvent* e) {
  turn_.start();
  QWidget::showEvent(e);
}

void TakeSpinner::hideEvent(QHideEvent* e) {
  turn_.stop();
  QWidget::hideEvent(e);
}

void TakeSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  TakeCardFrame::paintBehind(p, this);
  p.setRenderHint(QPainter::Antialiasing);
  const double side = 20 * 0.75;
  const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  p.setPen(QPen(QorColors::white(0.12), 1.8));
  p.drawEllipse(box.adjusted(1, 1, -1, -1));
  p.setPen(QPen(QorColors::fg60, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawArc(box.adjusted(1, 1, -1, -1), -step_ * 15 * 16, 100 * 16);
}
