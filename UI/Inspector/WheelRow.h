#pragma once
// One colour wheel of the colour page: a swatch that opens a colour picker,
// the wheel's name, its amount slider (0 … 100), the amount as text ("off"
// below 0.5) and a reset button. The wheel is an RGB offset vector whose
// largest absolute component is its amount.
//
// Every gesture is one undo step: a drag of the amount slider, the time the
// picker is open (each colour it reports is written live) and a reset each
// take the document at their start from the binding and commit once at
// their end, and only when the wheel changed. Main thread only.

#include "Engine/Model/GradeSettings.h"
#include "Engine/Model/ProjectState.h"

#include <QWidget>

#include <functional>
#include <optional>

class QColorDialog;
class QLabel;
class QSlider;
class QToolButton;

// The live binding of one wheel of a clip's primary grade.
struct WheelBinding {
  std::function<ColorWheels::Wheel()> get;
  std::function<void(const ColorWheels::Wheel&)> set;
  std::function<ProjectState()> beginBase;
  std::function<void(const ProjectState&)> commit;
};

class WheelRow : public QWidget {
  Q_OBJECT

 public:
  WheelRow(const QString& label, WheelBinding wheel, QWidget* parent = nullptr);
  void setBinding(WheelBinding wheel);
  // Shows the bound value again (after an outside change).
  void sync();

  // The largest absolute component (0 for a vector that is not finite).
  static double amount(const ColorWheels::Wheel& w);
  // c / max(1, amount) × 0.35 + 0.5 per component, opaque.
  static QColor swatch(const ColorWheels::Wheel& w);
  // "off" below 0.5, else the amount truncated to a whole number.
  static QString amountText(double amount);
  // The wheel after the amount slider sent `n`: scaled to keep its
  // direction, unchanged while the amount is 0.5 or less.
  static ColorWheels::Wheel scaled(const ColorWheels::Wheel& w, double n);
  // The wheel after a colour pick.
  static ColorWheels::Wheel picked(const ColorWheels::Wheel& w, const QColor& colour);

  // Parts, for tests.
  QToolButton* swatchButton() const { return swatch_; }
  QSlider* slider() const { return slider_; }
  QLabel* valueLabel() const { return value_; }
  QToolButton* resetButton() const { return reset_; }
  // The picker while it is open.
  QColorDialog* picker() const { return picker_; }
  // Picks a colour as the picker reports one (opens the gesture when none
  // is open).
  void pickColour(const QColor& colour);
  void openPicker();
  void closePicker();

 private:
  ColorWheels::Wheel value() const;
  void begin();
  void end();
  void write(const ColorWheels::Wheel& w);

  WheelBinding wheel_;
  QToolButton* swatch_;
  QLabel* label_;
  QSlider* slider_;
  QLabel* value_;
  QToolButton* reset_;
  QColorDialog* picker_ = nullptr;
  std::optional<ProjectState> base_;
  std::optional<ColorWheels::Wheel> startValue_;
  bool syncing_ = false;
};
