#include "UI/Inspector/TextStyleCard.h"

#include "UI/Inspector/TextClipInspector.h"
#include "UI/TypeBrowser/TextStylePicker.h"

TextStyleCard::TextStyleCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("starting points"), parent),
      picker_(new TextStylePicker([this](const QString& id) { inspector_.applyStyle(id); },
                                  inspector.appliedStyleID())) {
  addRow(picker_);
}

void TextStyleCard::refresh() { picker_->setCurrent(inspector_.appliedStyleID()); }
