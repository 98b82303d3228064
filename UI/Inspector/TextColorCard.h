#pragma once
// The text inspector's "color" card: the text colour row (the inspected
// layer's colour, "#F1ECE5" without one; a swatch or a submitted hex writes
// `colorHex` on all targets, one step each) and the "opacity" slider, shown
// as a percent with the fraction dropped. Main thread only.

#include "UI/Inspector/TextCard.h"

class QorColorRow;
class QorSliderRow;

class TextColorCard : public TextCard {
  Q_OBJECT

 public:
  static inline const QString kDefaultColor = QStringLiteral("#F1ECE5");

  explicit TextColorCard(TextClipInspector& inspector, QWidget* parent = nullptr);

  QorColorRow* colorRow() const { return color_; }
  QorSliderRow* opacityRow() const { return opacity_; }
  void refresh() override;

 private:
  QorColorRow* color_;
  QorSliderRow* opacity_;
};
