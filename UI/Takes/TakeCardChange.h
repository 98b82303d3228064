#pragma once
// The card-wide ease of a take card: when what the card shows changes (the
// take auditioned, the number of takes, a take being made, kept), the card
// takes the new look at once and lays a picture of its old look over it
// that fades out over the change's timing, so the whole card eases from
// one look to the other. It draws only while a change runs and takes no
// pointer events. One per card; main thread only.

#include "Design/Motion.h"

#include <QPixmap>
#include <QVariant>
#include <QWidget>

class AnimatedValue;

class TakeCardChange : public QWidget {
  Q_OBJECT

 public:
  explicit TakeCardChange(QWidget& card);

  // Eases the card from its present look when `key` differs from the one
  // before (the first key only sets the look). Call it before the card
  // applies the change.
  void follow(const QVariantList& key, const MotionTiming& timing);
  // 0 as a change begins, 1 once it has ended (and while none runs).
  double progress() const;
  bool isRunning() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& card_;
  AnimatedValue* progress_;
  QVariantList key_;
  bool hasKey_ = false;
  QPixmap before_;
};
