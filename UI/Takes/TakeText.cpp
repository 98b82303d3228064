#include "UI/Takes/TakeText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

TakeText::TakeText(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), text_(text), colour_(colour) {
  setFont(font);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QFont TakeText::styled(QorFont::Design design, double pixels, QFont::Weight weight) {
  QFont f = QorFont::make(design, int(std::round(pixels)), weight);
  // Pixel sizes are whole; a point size keeps the half at 96 dpi.
  f.setPointSizeF(pixels * 72.0 / 96.0);
  if (design == QorFont::Design::monospaced) f.setStyleHint(QFont::Monospace);
  return f;
}

void TakeText::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void TakeText::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

void TakeText::setLines(int lines) {
  lines_ = std::max(1, lines);
  QSizePolicy sp = sizePolicy();
  sp.setHeightForWidth(lines_ > 1);
  setSizePolicy(sp);
  updateGeometry();
}

void TakeText::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

QSize TakeText::sizeHint() const {
  const QFontMetricsF m(font());
  const QMargins c = contentsMargins();
  return QSize(int(std::ceil(m.horizontalAdvance(text_))) + c.left() + c.right(),
               int(std::ceil(m.height())) + c.top() + c.bottom());
}

QSize TakeText::minimumSizeHint() const {
  return QSize(0, lines_ > 1 ? heightForWidth(width()) : sizeHint().height());
}

QStringList TakeText::shownLines(int width) const {
  const QFontMetricsF m(font());
  if (lines_ <= 1 || text_.isEmpty()) return {m.elidedText(text_, Qt::ElideRight, width)};
  QStringList out;
  QTextLayout layout(text_, font());
  layout.beginLayout();
  for (int i = 0; i < lines_; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    if (i == lines_ - 1) {
      out.append(m.elidedText(text_.mid(line.textStart()), Qt::ElideRight, width));
      break;
    }
    out.append(text_.mid(line.textStart(), line.textLength()).trimmed());
  }
  layout.endLayout();
  return out;
}

int TakeText::heightForWidth(int width) const {
  const QMargins c = contentsMargins();
  const qsizetype n = std::max<qsizetype>(1, shownLines(width - c.left() - c.right()).size());
  return int(std::ceil(QFontMetricsF(font()).height() * double(n))) + c.top() + c.bottom();
}

bool TakeText::isElided() const {
  const QStringList shown = shownLines(contentsRect().width());
  return !shown.isEmpty() && shown.last().endsWith(QChar(0x2026)) && !text_.endsWith(QChar(0x2026));
}

void TakeText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(colour_);
  const QRect r = contentsRect();
  const QStringList shown = shownLines(r.width());
  const double lineH = QFontMetricsF(font()).height();
  if (shown.size() <= 1) {
    p.drawText(r, int(alignment_), shown.value(0));
    return;
  }
  for (qsizetype i = 0; i < shown.size(); ++i)
    p.drawText(QRectF(r.left(), r.top() + double(i) * lineH, r.width(), lineH),
               int(Qt::AlignLeft | Qt::AlignVCenter), shown[i]);
}
