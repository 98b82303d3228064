#pragma once
// A plain borderless text button in the micro font and fg45, brightening
// to fg60 under the pointer: the content card's "all" and an element's
// "reset to design". Main thread only.

#include "UI/Common/KitButton.h"

class MotionMicroButton : public KitButton {
  Q_OBJECT

 public:
  explicit MotionMicroButton(const QString& text, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
