#pragma once
// The preview's full-screen button: a 26 px circle of black at 0.5 (0.7
// under the pointer) with the expand or collapse arrows in cream at 0.8 (1
// under the pointer), hover eased over 0.12 s. Its tooltip names the key:
// "Full screen  F", or "Exit full screen  Esc" while expanded. It fades in
// and out over 0.15 s when presented or withdrawn. Main thread only.

#include "UI/Common/KitButton.h"

class QVariantAnimation;

class ExpandButton : public KitButton {
  Q_OBJECT

 public:
  static constexpr int kSide = 26;

  explicit ExpandButton(bool isExpanded, QWidget* parent = nullptr);

  bool isExpanded() const { return isExpanded_; }
  void setExpanded(bool on);
  // Fade in (visible at once) or out (hidden when the fade ends).
  void setPresented(bool on);
  bool isPresented() const { return presented_; }
  double fade() const { return fade_; }

  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool isExpanded_;
  bool presented_ = false;
  double fade_ = 0;
  QVariantAnimation* fadeAnimation_;
};
