#include "UI/Takes/TakeCardChange.h"

#include <QEvent>
#include <QPainter>

TakeCardChange::TakeCardChange(QWidget& card)
    : QWidget(&card), card_(card), progress_(new AnimatedValue(1, this)) {
  setObjectName(QStringLiteral("takeCardChange"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  hide();
  card.installEventFilter(this);
  connect(progress_, &AnimatedValue::changed, this, [this] { update(); });
  connect(progress_, &AnimatedValue::finished, this, [this] {
    hide();
    before_ = QPixmap();
  });
}

void TakeCardChange::follow(const QVariantList& key, const MotionTiming& timing) {
  const bool changed = hasKey_ && key != key_;
  key_ = key;
  hasKey_ = true;
  if (!changed || !card_.isVisible() || card_.width() <= 0 || card_.height() <= 0) return;
  // The look the card shows now, without a fade still running over it.
  hide();
  before_ = card_.grab();
  progress_->set(0);
  progress_->to(1, timing);
  if (!progress_->isRunning()) {
    before_ = QPixmap();
    return;
  }
  setGeometry(card_.rect());
  raise();
  show();
}

double TakeCardChange::progress() const { return progress_->value(); }

bool TakeCardChange::isRunning() const { return progress_->isRunning(); }

bool TakeCardChange::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &card_ && event->type() == QEvent::Resize && isVisible())
    setGeometry(card_.rect());
  return QWidget::eventFilter(watched, event);
}

void TakeCardChange::paintEvent(QPaintEvent*) {
  if (before_.isNull()) return;
  QPainter p(this);
  p.setOpacity(1 - progress_->value());
  p.drawPixmap(QPointF(0, 0), before_);
}
