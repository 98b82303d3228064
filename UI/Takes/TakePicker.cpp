#include "UI/Takes/TakePicker.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Takes/TakeFade.h"
#include "UI/Takes/TakeText.h"

#include <QHBoxLayout>
#include <QPainter>

TakeNumber::TakeNumber(int number, QWidget* parent) : QAbstractButton(parent), number_(number) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(20, 20);
  fade_ = new TakeFade(this, 140, QEasingCurve::InOutQuad);
  fromText_ = textColour(false, false);
  fromFill_ = circleFill(false, false);
}

QColor TakeNumber::textColour(bool active, bool hovered) {
  if (active) return QorColors::ink;
  return hovered ? QorColors::fg : QorColors::fg45;
}

QColor TakeNumber::circleFill(bool active, bool hovered) {
  if (active) return QorColors::accent;
  return QorColors::white(hovered ? 0.10 : 0.05);
}

void TakeNumber::changeLook(bool active, bool hovered) {
  const double t = fade_->progress();
  fromText_ = TakeFade::mix(fromText_, textColour(active_, hovered_), t);
  fromFill_ = TakeFade::mix(fromFill_, circleFill(active_, hovered_), t);
  active_ = active;
  hovered_ = hovered;
  fade_->restart();
}

void TakeNumber::setActive(bool active) {
  if (active != active_) changeLook(active, hovered_);
}

void TakeNumber::enterEvent(QEnterEvent* e) {
  changeLook(active_, true);
  QAbstractButton::enterEvent(e);
}

void TakeNumber::leaveEvent(QEvent* e) {
  changeLook(active_, false);
  QAbstractButton::leaveEvent(e);
}

bool TakeNumber::hitButton(const QPoint& pos) const {
  const QPointF d = QPointF(pos) - QRectF(rect()).center();
  return d.x() * d.x() + d.y() * d.y() <= 100;
}

void TakeNumber::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double t = fade_->progress();
  p.setPen(Qt::NoPen);
  p.setBrush(TakeFade::mix(fromFill_, circleFill(active_, hovered_), t));
  p.drawEllipse(QRectF(0, 0, 20, 20));
  p.setFont(TakeText::styled(QorFont::Design::monospaced, 10, QFont::DemiBold));
  p.setPen(TakeFade::mix(fromText_, textColour(active_, hovered_), t));
  p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::number(number_));
}

TakePicker::TakePicker(QWidget* parent) : QWidget(parent) {
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(4);
  auto* word = new TakeText(QStringLiteral("take"),
                            TakeText::styled(QorFont::Design::monospaced, 9.5, QFont::Medium),
                            QorColors::fg30, this);
  word->setContentsMargins(0, 0, 1, 0);
  word_ = word;
  row_->addWidget(word_, 0, Qt::AlignVCenter);
  auto* busy = new TakeText(QString(QChar(0x2026)),
                            TakeText::styled(QorFont::Design::standard, 11, QFont::DemiBold),
                            QorColors::fg30, this);
  busy->setAlignment(Qt::AlignCenter);
  busy->setFixedSize(20, 20);
  busy_ = busy;
  busy_->hide();
  row_->addWidget(busy_, 0, Qt::AlignVCenter);
}

void TakePicker::setState(int takeCount, int activeIndex, bool isGenerating) {
  takeCount = std::max(0, takeCount);
  while (numbers_.size() > takeCount) delete numbers_.takeLast();
  while (numbers_.size() < takeCount) {
    const int i = int(numbers_.size());
    auto* n = new TakeNumber(i + 1, this);
    connect(n, &QAbstractButton::clicked, this, [this, i] {
      if (select) select(i);
    });
    row_->insertWidget(1 + i, n, 0, Qt::AlignVCenter);
    numbers_.append(n);
  }
  for (int i = 0; i < takeCount; ++i) numbers_[i]->setActive(i == activeIndex);
  busy_->setVisible(isGenerating);
}

bool TakePicker::showsBusyMark() const { return !busy_->isHidden(); }
