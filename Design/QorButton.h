#pragma once
// A push button drawn in one of the four shared looks. It tracks the pointer
// itself (hovered while the pointer is over it, whether or not it is enabled)
// and eases from the look it shows to the look of its new state over the
// style's duration (ease-in-out). Main thread only.

#include "Design/QorButtonStyles.h"

#include <QAbstractButton>

class QVariantAnimation;

class QorButton : public QAbstractButton {
  Q_OBJECT

 public:
  // Room kept around the shape for its shadow and its grown scale, in px.
  static constexpr int kPrimaryRoom = 8;
  static constexpr int kRoom = 2;

  QorButton(QorButtonKind kind, const QString& text, QWidget* parent = nullptr);
  QorButton(QorButtonKind kind, const QIcon& symbol, QWidget* parent = nullptr);

  QorButtonKind kind() const { return kind_; }
  ButtonState state() const;
  // The look of the current state: where the animation ends.
  ButtonLook targetLook() const { return target_; }
  // The look drawn right now.
  ButtonLook shownLook() const { return shown_; }
  // The shape's rectangle in widget coordinates before the look's scale.
  QRectF shapeRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void follow(int durationMs);
  int room() const;

  QorButtonKind kind_;
  bool hovered_ = false;
  bool wasDown_ = false;
  ButtonLook from_;
  ButtonLook target_;
  ButtonLook shown_;
  QVariantAnimation* animation_ = nullptr;
};
