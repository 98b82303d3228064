#include "UI/Inspector/TextTypeCard.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/InspectorGlyphs.h"
#include "UI/Inspector/InspectorRows.h"
#include "UI/Inspector/QorDropdown.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/TextClipInspector.h"

#include <QPainter>

#include <cmath>

const QStringList TextTypeCard::kWeights = {QStringLiteral("thin"),     QStringLiteral("light"),
                                            QStringLiteral("regular"),  QStringLiteral("medium"),
                                            QStringLiteral("semibold"), QStringLiteral("bold"),
                                            QStringLiteral("heavy"),    QStringLiteral("black")};

TextFontButton::TextFontButton(QWidget* parent) : KitButton(130, parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TextFontButton::setFamily(const std::optional<QString>& family) {
  if (family == family_) return;
  family_ = family;
  updateGeometry();
  update();
}

QString TextFontButton::shownText() const { return family_ ? *family_ : QStringLiteral("System"); }

QFont TextFontButton::shownFont() const {
  QFont f = QorFont::qorBody();
  if (family_) {
    f.setFamilies({*family_});
    f.setPixelSize(15);
  } else {
    f.setPixelSize(14);
  }
  return f;
}

QSize TextFontButton::sizeHint() const { return {200, QFontMetrics(shownFont()).height() + 14}; }

void TextFontButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(mixColor(QorColors::border, QorColors::borderStrong, hoverMix()));
  p.setBrush(QorColors::white(0.04));
  p.drawRoundedRect(r, 8, 8);
  p.setFont(shownFont());
  p.setPen(QorColors::fg);
  const QRectF text = r.adjusted(10, 0, -26, 0);
  p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetrics(shownFont()).elidedText(shownText(), Qt::ElideRight, int(text.width())));
  const QRectF chevron(r.right() - 18, r.center().y() - 3, 8, 5);
  InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::chevronDown, chevron, QorColors::fg45, 1.4);
}

QString TextTypeCard::pixelText(double px) {
  if (!std::isfinite(px)) return QStringLiteral("\u2013px");
  return QString::number(static_cast<long long>(std::trunc(px))) + QStringLiteral("px");
}

TextTypeCard::TextTypeCard(TextClipInspector& inspector, QWidget* parent)
    : TextCard(inspector, QStringLiteral("type"), parent) {
  font_ = new TextFontButton;
  connect(font_, &QAbstractButton::clicked, this, [this] { inspector_.setBrowsingFonts(true); });
  addRow(font_);

  weight_ = new QorDropdown(std::nullopt, kDefaultWeight, kWeights);
  connect(weight_, &QorDropdown::selected, this, [this](const std::optional<QString>& chosen) {
    const QString weight = chosen.value_or(kDefaultWeight);
    inspector_.mutateTextLayers([weight](MotionLayer& l) { l.fontWeight = weight; });
  });
  addRow(weight_);

  italic_ = new QorToggleRow(QStringLiteral("Italic"), false);
  connect(italic_, &QAbstractButton::clicked, this, [this] {
    const MotionLayer* l = inspector_.layer();
    const bool on = !(l && l->italic);
    inspector_.mutateTextLayers([on](MotionLayer& layer) { layer.italic = on; });
  });
  addRow(italic_);

  QorSliderRow::Options size;
  size.label = QStringLiteral("size");
  size.lower = 12;
  size.upper = 300;
  size.format = QStringLiteral("%.0f");
  size.neutral = 64;
  size.display = &TextTypeCard::pixelText;
  size_ = new QorSliderRow(size, inspector.fontSizeBinding());
  addRow(size_);

  QorSliderRow::Options tracking;
  tracking.label = QStringLiteral("tracking");
  tracking.lower = -0.05;
  tracking.upper = 0.3;
  tracking.format = QStringLiteral("%.2f");
  tracking.neutral = 0;
  tracking_ = new QorSliderRow(tracking, inspector.layerBinding(&MotionLayer::tracking));
  addRow(tracking_);
  refresh();
}

void TextTypeCard::refresh() {
  const MotionLayer* l = inspector_.layer();
  font_->setFamily(l ? l->fontName : std::nullopt);
  weight_->setSelection(l ? std::optional<QString>(l->fontWeight) : std::nullopt);
  italic_->setOn(l && l->italic);
  size_->update();
  tracking_->update();
}
