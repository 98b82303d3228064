#pragma once
// The text inspector's "starting points" card: the catalogue's text styles
// as cards grouped by role; a click applies that style to every target
// (`TextClipInspector::applyStyle`), and the style applied last from this
// page is marked until the selection changes. Main thread only.

#include "UI/Inspector/TextCard.h"

#include <optional>

class TextStylePicker;

class TextStyleCard : public TextCard {
  Q_OBJECT

 public:
  explicit TextStyleCard(TextClipInspector& inspector, QWidget* parent = nullptr);

  TextStylePicker* picker() const { return picker_; }
  void refresh() override;

 private:
  TextStylePicker* picker_;
};
