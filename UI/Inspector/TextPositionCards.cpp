#include "UI/Inspector/TextPositionCards.h"

#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"

namespace {

QorSliderRow::Options slider(const QString& label, double lower, double upper,
                             const QString& format, double neutral) {
  QorSliderRow::Options o;
  o.label = label;
  o.lower = lower;
  o.upper = upper;
  o.format = format;
  o.neutral = neutral;
  return o;
}

}  // namespace

TextFocusCard::TextFocusCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("focus"), parent) {
  blur_ = new QorSliderRow(slider(QStringLiteral("blur"), 0, 40, QStringLiteral("%.0f"), 0),
                           inspector.layerBinding(&MotionLayer::blur));
  addRow(blur_);
  refresh();
}

void TextFocusCard::refresh() {
  const MotionLayer* l = inspector_.layer();
  const bool soft = l && l->blur > kSoftAbove;
  title()->setBadge(soft ? std::optional<QString>(QStringLiteral("soft")) : std::nullopt);
  blur_->update();
}

TextPositionCard::TextPositionCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("position"), parent) {
  x_ = new QorSliderRow(slider(QStringLiteral("horizontal"), 0, 1, QStringLiteral("%.2f"), 0.5),
                        inspector.layerBinding(&MotionLayer::x));
  addRow(x_);
  y_ = new QorSliderRow(slider(QStringLiteral("vertical"), 0, 1, QStringLiteral("%.2f"), 0.82),
                        inspector.layerBinding(&MotionLayer::y));
  addRow(y_);
  behind_ = new QorToggleRow(QStringLiteral("Behind the person"), false);
  connect(behind_, &QAbstractButton::clicked, this, [this] { inspector_.toggleBehindPerson(); });
  addRow(behind_);
  refresh();
}

void TextPositionCard::refresh() {
  const MotionClip* clip = inspector_.current();
  behind_->setOn(clip && clip->behindSubject.has_value());
  x_->update();
  y_->update();
}

TextTimingCard::TextTimingCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("timing"), parent) {
  duration_ =
      new QorSliderRow(slider(QStringLiteral("duration"), 0.5, 30, QStringLiteral("%.1fs"), 5),
                       inspector.durationBinding());
  addRow(duration_);
}

void TextTimingCard::refresh() { duration_->update(); }
