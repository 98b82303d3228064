#pragma once
// One stage of a clip's look chain: a switch, the stage's kind, a short
// reading of its main setting, a mask symbol, and, while the pointer is
// over the row, buttons that move it earlier or later or remove it; while
// the stage is on, its amount slider. The row edits nothing itself: every
// control calls the action or drives the binding the colour page gives it.
//
// Whole numbers here are truncated toward zero after the arithmetic; a
// value beyond the 64-bit range is clamped to it first and a value that is
// not a number reads "–". Main thread only.

#include "Engine/Model/ClipEffect.h"
#include "UI/Inspector/QorSliderBinding.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QorSliderRow;
class StageButton;

class EffectRow : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void()> onToggle;
    std::function<void()> onMoveUp;
    std::function<void()> onMoveDown;
    std::function<void()> onRemove;
  };

  EffectRow(const ClipEffect& effect, bool canMoveUp, QorSliderBinding amount, Actions actions,
            QWidget* parent = nullptr);
  // The stage's new value (the row keeps its hover state).
  void setEffect(const ClipEffect& effect, bool canMoveUp, QorSliderBinding amount);
  const ClipEffect& effect() const { return effect_; }

  static QString title(const ClipEffect& effect);
  static std::optional<QString> detail(const ClipEffect& effect);
  // A whole number as the row writes it.
  static QString whole(double value);

  bool hovering() const { return hovering_; }
  // Parts, for tests.
  StageButton* toggleButton() const { return toggle_; }
  StageButton* upButton() const { return up_; }
  StageButton* downButton() const { return down_; }
  StageButton* removeButton() const { return remove_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* detailLabel() const { return detail_; }
  // The mask symbol's tooltip; empty without a mask.
  QString maskTip() const;
  QorSliderRow* amountRow() const { return amount_; }

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void showStage(const ClipEffect& effect, bool canMoveUp);
  void setHovering(bool on);

  ClipEffect effect_;
  Actions actions_;
  bool hovering_ = false;
  StageButton* toggle_;
  QLabel* title_;
  QLabel* detail_;
  StageButton* mask_;
  StageButton* up_;
  StageButton* down_;
  StageButton* remove_;
  QorSliderRow* amount_;
};

// A frameless symbol button of the stage row.
class StageButton : public QAbstractButton {
  Q_OBJECT

 public:
  enum class Glyph { circle, circleFill, oval, person, eyedropper, chevronUp, chevronDown, xmark };
  StageButton(Glyph glyph, int size, QWidget* parent = nullptr);
  void setGlyph(Glyph glyph, const QColor& colour);
  Glyph glyph() const { return glyph_; }
  QColor colour() const { return colour_; }
  QSize sizeHint() const override { return {size_ + 2, size_ + 2}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Glyph glyph_;
  QColor colour_;
  int size_;
};
