#include "UI/Common/PillFlow.h"

#include <QWidget>

#include <limits>

QList<QRectF> PillFlow::place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing,
                              bool centered) {
  QList<QList<qsizetype>> rows(1);
  double x = 0;
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    if (x > 0 && x + sizes[i].width() > bounds.width()) {
      rows.append(QList<qsizetype>{});
      x = 0;
    }
    rows.last().append(i);
    x += sizes[i].width() + spacing;
  }
  QList<QRectF> out(sizes.size());
  double y = bounds.top();
  for (const auto& row : rows) {
    if (row.isEmpty()) continue;
    double rowWidth = spacing * double(row.size() - 1), rowHeight = 0;
    for (qsizetype i : row) {
      rowWidth += sizes[i].width();
      rowHeight = std::max(rowHeight, sizes[i].height());
    }
    double px = bounds.left() + (centered ? std::max(0.0, (bounds.width() - rowWidth) * 0.5) : 0);
    for (qsizetype i : row) {
      out[i] = QRectF(QPointF(px, y), sizes[i]);
      px += sizes[i].width() + spacing;
    }
    y += rowHeight + spacing;
  }
  return out;
}

QSizeF PillFlow::size(const QList<QSizeF>& sizes, std::optional<double> width, double spacing) {
  const double max = width.value_or(std::numeric_limits<double>::infinity());
  double x = 0, y = 0, rowHeight = 0;
  for (const QSizeF& s : sizes) {
    if (x > 0 && x + s.width() > max) {
      y += rowHeight + spacing;
      x = 0;
      rowHeight = 0;
    }
    x += s.width() + spacing;
    rowHeight = std::max(rowHeight, s.height());
  }
  return {max, y + rowHeight};
}

PillFlow::PillFlow(QWidget* parent, double spacing, bool centered)
    : QLayout(parent), spacing_(spacing), centered_(centered) {
  setContentsMargins(0, 0, 0, 0);
}

PillFlow::~PillFlow() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void PillFlow::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* PillFlow::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

QList<QSizeF> PillFlow::sizes() const {
  QList<QSizeF> out;
  for (QLayoutItem* item : items_) out.append(QSizeF(item->sizeHint()));
  return out;
}

QSize PillFlow::sizeHint() const {
  const QSizeF s = size(sizes(), std::nullopt, spacing_);
  double w = 0;
  for (const QSizeF& x : sizes()) w += x.width() + spacing_;
  const QMargins m = contentsMargins();
  return QSize(int(w), int(std::ceil(s.height()))) +
         QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize PillFlow::minimumSize() const {
  const QMargins m = contentsMargins();
  return QSize(0, 0) + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int PillFlow::heightForWidth(int width) const {
  const QMargins m = contentsMargins();
  return int(std::ceil(size(sizes(), width - m.left() - m.right(), spacing_).height())) + m.top() +
         m.bottom();
}

void PillFlow::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRectF inner = QRectF(rect).marginsRemoved(QMarginsF(contentsMargins()));
  const QList<QRectF> places = place(sizes(), inner, spacing_, centered_);
  for (qsizetype i = 0; i < items_.size(); ++i) items_[i]->setGeometry(places[i].toRect());
}
