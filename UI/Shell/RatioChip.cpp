#include "UI/Shell/RatioChip.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorTheme.h"
#include "Engine/Project/ProjectStore.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace RatioGlyph {

QSizeF outlineSize(CanvasRatio ratio) {
  const QSizeF render = canvasRatioRenderSize(ratio);
  const double s = 13.0 / std::max(render.width(), render.height());
  return render * s;
}

void paint(QPainter& p, CanvasRatio ratio, const QRectF& box, const QColor& colour) {
  const double line = 1.2;
  QRectF outline(QPointF(), outlineSize(ratio));
  outline.moveCenter(box.center());
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colour, line));
  p.setBrush(Qt::NoBrush);
  const QRectF inside = outline.adjusted(line / 2, line / 2, -line / 2, -line / 2);
  p.drawRoundedRect(inside, 2 - line / 2, 2 - line / 2);
  p.restore();
}

}  // namespace RatioGlyph

RatioTexts RatioTexts::of(CanvasRatio ratio) {
  switch (ratio) {
    case CanvasRatio::wide:
      return {QStringLiteral("16:9"), QStringLiteral("Widescreen"),
              QStringLiteral("YouTube \u00B7 1920\u00D71080")};
    case CanvasRatio::vertical:
      return {QStringLiteral("9:16"), QStringLiteral("Vertical"),
              QStringLiteral("Reels, TikTok \u00B7 1080\u00D71920")};
    case CanvasRatio::square:
      return {QStringLiteral("1:1"), QStringLiteral("Square"),
              QStringLiteral("Feed \u00B7 1080\u00D71080")};
    case CanvasRatio::classic:
      return {QStringLiteral("4:3"), QStringLiteral("Classic"),
              QStringLiteral("Retro \u00B7 1440\u00D71080")};
  }
  return {};
}

// ---- RatioRow ---------------------------------------------------------------

namespace {
constexpr int kRowWidth = 216, kPadH = 10, kPadV = 7, kRowSpacing = 10;
}

RatioRow::RatioRow(CanvasRatio ratio, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), ratio_(ratio), isSelected_(isSelected) {
  const RatioTexts texts = RatioTexts::of(ratio);
  setAccessibleName(texts.name);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
}

void RatioRow::setSelected(bool selected) {
  if (isSelected_ == selected) return;
  isSelected_ = selected;
  update();
}

QColor RatioRow::glyphColour() const { return isSelected_ ? QorColors::accent : QorColors::fg45; }
QColor RatioRow::ratioColour() const { return isSelected_ ? QorColors::accent : QorColors::fg30; }

QSize RatioRow::sizeHint() const {
  const int text = QFontMetrics(QorFont::qorCaption()).height() + 1.5 +
                   QFontMetrics(QorFont::qorMicro()).height();
  return {kRowWidth, std::max(text, 15) + 2 * kPadV};
}

void RatioRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.05));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  const RatioTexts texts = RatioTexts::of(ratio_);
  const QRectF content = QRectF(rect()).adjusted(kPadH, kPadV, -kPadH, -kPadV);
  const QRectF glyph(content.left(), content.center().y() - 7.5, 15, 15);
  RatioGlyph::paint(p, ratio_, glyph, glyphColour());

  const QFontMetricsF caption(QorFont::qorCaption());
  const QFontMetricsF micro(QorFont::qorMicro());
  const double textLeft = glyph.right() + kRowSpacing;
  const double top = content.center().y() - (caption.height() + 1.5 + micro.height()) / 2;
  p.setFont(QorFont::qorCaption());
  p.setPen(QorColors::fg);
  p.drawText(QRectF(textLeft, top, content.right() - textLeft, caption.height()),
             Qt::AlignLeft | Qt::AlignVCenter, texts.name);
  p.setFont(QorFont::qorMicro());
  p.setPen(QorColors::fg45);
  p.drawText(
      QRectF(textLeft, top + caption.height() + 1.5, content.right() - textLeft, micro.height()),
      Qt::AlignLeft | Qt::AlignVCenter, texts.detail);
  p.setFont(QorFont::qorMono());
  p.setPen(ratioColour());
  p.drawText(content, Qt::AlignRight | Qt::AlignVCenter, texts.ratio);
}

void RatioRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void RatioRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// ---- RatioChip --------------------------------------------------------------

RatioChip::RatioChip(ProjectStore& store, QWidget* parent)
    : LabeledButton(QorButtonKind::ghost, QSizeF(15, 15), 6, parent), store_(&store) {
  setObjectName(QStringLiteral("ratioChip"));
  setToolTip(QStringLiteral("Canvas ratio"));
  setLabelFont(QorFont::qorMono());
  connect(this, &QAbstractButton::clicked, this, [this] { setPresented(!isPresented()); });
  connect(&store, &ProjectStore::stateChanged, this, &RatioChip::follow);
  follow();
}

bool RatioChip::isPresented() const { return popover_ && popover_->isVisible(); }

QList<RatioRow*> RatioChip::rows() const {
  return popover_ ? popover_->findChildren<RatioRow*>() : QList<RatioRow*>{};
}

void RatioChip::setPresented(bool presented) {
  if (presented == isPresented()) return;
  if (!presented) {
    popover_->close();
    return;
  }
  if (!store_) return;
  QFrame* popover = QorTheme::raisedPopup(this);
  popover->setObjectName(QStringLiteral("ratioPopover"));
  auto* column = new QVBoxLayout(popover);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(1);
  const CanvasRatio current = store_->state().ratio;
  for (CanvasRatio ratio : allCanvasRatios()) {
    auto* row = new RatioRow(ratio, ratio == current, popover);
    column->addWidget(row);
    connect(row, &QAbstractButton::clicked, this, [this, ratio] { choose(ratio); });
  }
  popover_ = popover;
  popover->adjustSize();
  // Below the chip, centred on it.
  QorTheme::placePopover(*popover, *this, QorTheme::PopoverSide::below);
  popover->show();
}

void RatioChip::choose(CanvasRatio ratio) {
  // No comparison first: choosing the current ratio still records a step.
  if (store_) store_->mutate([ratio](ProjectState& state) { state.ratio = ratio; });
  setPresented(false);
}

void RatioChip::follow() {
  if (!store_) return;
  const CanvasRatio ratio = store_->state().ratio;
  setLabel(RatioTexts::of(ratio).ratio, [ratio](QPainter& p, const QRectF& box, const QColor& c) {
    RatioGlyph::paint(p, ratio, box, c);
  });
  for (RatioRow* row : rows()) row->setSelected(row->ratio() == ratio);
}
