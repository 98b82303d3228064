#include "UI/Inspector/TextColorCard.h"

#include "UI/Inspector/QorColorRow.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"

TextColorCard::TextColorCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("color"), parent) {
  color_ = new QorColorRow(kDefaultColor);
  connect(color_, &QorColorRow::changed, this, [this](const QString& hex) {
    inspector_.mutateTextLayers([hex](MotionLayer& l) { l.colorHex = hex; });
  });
  addRow(color_);

  QorSliderRow::Options o;
  o.label = QStringLiteral("opacity");
  o.lower = 0;
  o.upper = 1;
  o.format = QStringLiteral("%.0f%%");
  o.neutral = 1;
  o.display = &QorSliderRow::percentText;
  opacity_ = new QorSliderRow(o, inspector.layerBinding(&MotionLayer::opacity));
  addRow(opacity_);
  refresh();
}

void TextColorCard::refresh() {
  const MotionLayer* l = inspector_.layer();
  color_->setHex(l ? l->colorHex : kDefaultColor);
  opacity_->update();
}
