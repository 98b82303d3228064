#include "UI/Library/ScopeChip.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "UI/Common/LibraryGlyphs.h"
#include "UI/Library/LibraryTexts.h"

#include <QFontMetrics>
#include <QPainter>

ScopeChip::ScopeChip(const QString& label, const QString& symbol, std::optional<int> count,
                     bool isOn, bool isAvailable, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), count_(count), on_(isOn), available_(isAvailable) {
  setText(label);
  setFont(QorFont::qorMicro());
  setCursor(Qt::PointingHandCursor);
  setToolTip(LibraryTexts::chipHelp(label, isAvailable));
  setAccessibleName(label);
}

std::optional<QString> ScopeChip::countText() const { return LibraryTexts::chipCount(count_); }

QSize ScopeChip::sizeHint() const {
  const QFontMetrics m(font());
  int w = 20 + m.horizontalAdvance(text());
  if (!symbol_.isEmpty()) w += 9 + 5;
  if (const auto c = countText()) w += 5 + m.horizontalAdvance(*c);
  if (!available_) w += 5 + 5;
  return {w, 26};
}

void ScopeChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(on_ ? QPen(QorColors::white(0.1), 1) : Qt::NoPen);
  p.setBrush(QorColors::white(on_ ? 0.14 : 0.05));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  const QColor colour = on_ ? QorColors::fg : QorColors::fg60;
  const QFontMetrics m(font());
  double x = 10;
  if (!symbol_.isEmpty()) {
    LibraryGlyphs::paintNamed(p, symbol_, QRectF(x, (height() - 9) / 2.0, 9, 9), colour, 1.3);
    x += 9 + 5;
  }
  p.setFont(font());
  p.setPen(colour);
  p.drawText(QRectF(x, 0, m.horizontalAdvance(text()) + 1, height()), Qt::AlignVCenter, text());
  x += m.horizontalAdvance(text()) + 5;
  if (const auto c = countText()) {
    p.setPen(QorColors::fg30);
    p.drawText(QRectF(x, 0, m.horizontalAdvance(*c) + 1, height()), Qt::AlignVCenter, *c);
    x += m.horizontalAdvance(*c) + 5;
  }
  if (!available_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::fg30);
    p.drawEllipse(QRectF(x, (height() - 5) / 2.0, 5, 5));
  }
}
