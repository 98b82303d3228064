#pragma once
// The compact colour openers of the inspector kit. `KnobColorRow` is a
// label, the upper-cased hex and a 26 x 17 swatch; `KnobColorChip` is an
// 18 x 13 swatch alone with the hex as its tooltip. A click toggles a
// popover under it (216 px wide on `raised`) holding a fresh QorColorRow
// over the same colour; a chosen colour is passed on through `changed`
// and leaves the popover open; a click outside closes it. Main thread only.

#include "UI/Common/KitButton.h"

#include <QFrame>
#include <QPointer>

class QorColorRow;

class KnobColorOpener : public KitButton {
  Q_OBJECT

 public:
  QString hex() const { return hex_; }
  void setHex(const QString& hex);
  bool isPresented() const { return popover_ && popover_->isVisible(); }
  // The colour row inside the open popover (null while closed).
  QorColorRow* colorRow() const;

 signals:
  void changed(const QString& hex);

 protected:
  KnobColorOpener(const QString& hex, QWidget* parent);
  // Draws the swatch into `box` (fill, and the hover outline).
  void paintSwatch(QPainter& painter, const QRectF& box, double radius) const;

 private:
  void toggle();

  QString hex_;
  QPointer<QFrame> popover_;
};

class KnobColorRow : public KnobColorOpener {
  Q_OBJECT

 public:
  KnobColorRow(const QString& label, const QString& hex, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {220, 17}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
};

class KnobColorChip : public KnobColorOpener {
  Q_OBJECT

 public:
  explicit KnobColorChip(const QString& hex, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {18, 13}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};
