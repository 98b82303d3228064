#include "UI/Inspector/TextDecorationCards.h"

#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorColorRow.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"

namespace {

void pillOpacity(MotionLayer& l) {
  if (l.backgroundOpacity >= 0.999) l.backgroundOpacity = TextDecoration::kPillOpacity;
}

}  // namespace

const TextDecoration& TextDecoration::shadow() {
  static const TextDecoration d{QStringLiteral("shadow"),
                                QStringLiteral("Drop shadow"),
                                &MotionLayer::shadowColorHex,
                                QStringLiteral("#000000"),
                                {{QStringLiteral("opacity"), &MotionLayer::shadowOpacity, 0, 1,
                                  QStringLiteral("%.0f%%"), 0.6, true},
                                 {QStringLiteral("softness"), &MotionLayer::shadowRadius, 0, 80,
                                  QStringLiteral("%.0f"), 12, false},
                                 {QStringLiteral("offset x"), &MotionLayer::shadowX, -60, 60,
                                  QStringLiteral("%+.0f"), 0, false},
                                 {QStringLiteral("offset y"), &MotionLayer::shadowY, -60, 60,
                                  QStringLiteral("%+.0f"), 6, false}}};
  return d;
}

const TextDecoration& TextDecoration::outline() {
  static const TextDecoration d{QStringLiteral("outline"),
                                QStringLiteral("Outline"),
                                &MotionLayer::strokeColorHex,
                                QStringLiteral("#000000"),
                                {{QStringLiteral("width"), &MotionLayer::strokeWidth, 0, 20,
                                  QStringLiteral("%.1f"), 3, false}}};
  return d;
}

const TextDecoration& TextDecoration::pill() {
  static const TextDecoration d{QStringLiteral("background"),
                                QStringLiteral("Caption pill"),
                                &MotionLayer::backgroundHex,
                                QStringLiteral("#0A0A0A"),
                                {{QStringLiteral("opacity"), &MotionLayer::backgroundOpacity, 0, 1,
                                  QStringLiteral("%.0f%%"), kPillOpacity, true}},
                                &pillOpacity};
  return d;
}

TextDecorationCard::TextDecorationCard(TextClipInspector& inspector,
                                       const TextDecoration& decoration, QWidget* parent)
    : TextCard(inspector, decoration.title, parent), decoration_(decoration) {
  toggle_ = new QorToggleRow(decoration.switchLabel, false);
  connect(toggle_, &QAbstractButton::clicked, this, &TextDecorationCard::flip);
  addRow(toggle_);
  color_ = new QorColorRow(decoration.onColor);
  connect(color_, &QorColorRow::changed, this, [this](const QString& hex) {
    const auto field = decoration_.color;
    inspector_.mutateTextLayers([field, hex](MotionLayer& l) { l.*field = hex; });
  });
  addRow(color_);
  for (const TextDecoration::Slider& s : decoration.sliders) {
    QorSliderRow::Options o;
    o.label = s.label;
    o.lower = s.lower;
    o.upper = s.upper;
    o.format = s.format;
    o.neutral = s.neutral;
    if (s.percent) o.display = &QorSliderRow::percentText;
    auto* row = new QorSliderRow(o, inspector.layerBinding(s.field));
    sliders_.append(row);
    addRow(row);
  }
  refresh();
}

bool TextDecorationCard::isOn() const {
  const MotionLayer* l = inspector_.layer();
  return l && (l->*decoration_.color).has_value();
}

void TextDecorationCard::flip() {
  const bool on = !isOn();
  const auto field = decoration_.color;
  const QString colour = decoration_.onColor;
  const auto after = decoration_.switchedOn;
  inspector_.mutateTextLayers([on, field, colour, after](MotionLayer& l) {
    if (!on) {
      l.*field = std::nullopt;
      return;
    }
    l.*field = colour;
    if (after) after(l);
  });
}

void TextDecorationCard::refresh() {
  const bool on = isOn();
  title()->setBadge(on ? std::optional<QString>(QStringLiteral("on")) : std::nullopt);
  toggle_->setOn(on);
  color_->setVisible(on);
  if (on) color_->setHex(*(inspector_.layer()->*decoration_.color));
  for (QorSliderRow* row : sliders_) {
    row->setVisible(on);
    row->update();
  }
}
