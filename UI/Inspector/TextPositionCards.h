#pragma once
// The placement cards of the text inspector:
//  - "focus": the "blur" slider (0–40), with the badge "soft" while the
//    inspected layer's blur is above 0.5;
//  - "position": the "horizontal" (x) and "vertical" (y) sliders, fractions
//    of the frame, and the "Behind the person" switch, on while the
//    inspected clip has any matte mode (`TextClipInspector::
//    toggleBehindPerson` is its action); under it, while the switch is on
//    with a person or foreground matte, how the mattes of the footage under
//    the clip stand: "finding the person… 42%" while they bake, "no person
//    found" once baked without one, nothing otherwise (redrawn as the
//    matte cache announces its progress);
//  - "timing": the "duration" slider (0.5–30 s) of the inspected clip alone
//    (single mode only).
// Main thread only.

#include "UI/Inspector/TextCard.h"

class QorSliderRow;
class QorToggleRow;
class WrapLabel;

class TextFocusCard : public TextCard {
  Q_OBJECT

 public:
  static constexpr double kSoftAbove = 0.5;

  explicit TextFocusCard(TextClipInspector& inspector, QWidget* parent = nullptr);
  QorSliderRow* blurRow() const { return blur_; }
  void refresh() override;

 private:
  QorSliderRow* blur_;
};

class TextPositionCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextPositionCard(TextClipInspector& inspector, QWidget* parent = nullptr);
  QorSliderRow* horizontalRow() const { return x_; }
  QorSliderRow* verticalRow() const { return y_; }
  QorToggleRow* behindSwitch() const { return behind_; }
  // The matte line under the switch; hidden while it has nothing to say.
  WrapLabel* matteNote() const { return matteNote_; }
  void refresh() override;

 private:
  void showMatteNote();

  QorSliderRow* x_;
  QorSliderRow* y_;
  QorToggleRow* behind_;
  WrapLabel* matteNote_;
};

class TextTimingCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextTimingCard(TextClipInspector& inspector, QWidget* parent = nullptr);
  QorSliderRow* durationRow() const { return duration_; }
  void refresh() override;

 private:
  QorSliderRow* duration_;
};
