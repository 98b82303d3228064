#include "UI/Inspector/TextCard.h"

TextCard::TextCard(TextClipInspector& inspector, const QString& title, QWidget* parent)
    : InspectorCard(parent), inspector_(inspector), title_(new CardTitle(title)) {
  addRow(title_);
}
