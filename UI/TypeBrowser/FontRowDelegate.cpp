#include "UI/TypeBrowser/FontRowDelegate.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

void FontListModel::setRows(QList<FontBrowserResults::Row> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int FontListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant FontListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return rows_.at(index.row()).name;
  return {};
}

FontRowDelegate::FontRowDelegate(const FontListModel& model, const FontRowState& state,
                                 QObject* parent)
    : QStyledItemDelegate(parent), model_(model), state_(state) {}

QFont FontRowDelegate::previewFont(const FontBrowserResults::Row& row) const {
  const bool own = row.isInstalled || state_.ready.contains(row.name);
  const QString key = own ? row.name : QString();
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    QFont font = QApplication::font();
    if (own) font.setFamilies({row.name});
    font.setPointSizeF(21);
    font.setWeight(QFont::Normal);
    it = fonts_.insert(key, font);
  }
  return *it;
}

QSize FontRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

void FontRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  if (index.row() >= model_.rows().size()) return;
  const FontBrowserResults::Row& row = model_.rows().at(index.row());
  const bool current = state_.current && *state_.current == row.name;
  const bool installing = state_.installing == row.name;
  const bool hovered = option.state & QStyle::State_MouseOver;

  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(option.rect).adjusted(10, 1.5, -10, -1.5);
  if (current || hovered) {
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    QColor fill = current ? QorColors::accent : QorColors::white(0.06);
    if (current) fill.setAlphaF(0.12);
    p->fillPath(shape, fill);
  }
  const QRectF content = box.adjusted(10, 7, -10, -7);
  const qreal markWidth = 18;
  const QRectF text = content.adjusted(0, 0, -(markWidth + 6), 0);

  // The name on one line, shrunk to no less than 60 % when it does not fit.
  QFont nameFont = previewFont(row);
  const qreal fullWidth = QFontMetricsF(nameFont).horizontalAdvance(row.name);
  if (fullWidth > text.width() && fullWidth > 0)
    nameFont.setPointSizeF(nameFont.pointSizeF() * std::max(0.6, text.width() / fullWidth));
  const QFontMetricsF nameMetrics(nameFont);
  const QString error = state_.errors.value(row.name);
  const QString below = !error.isEmpty() ? error : row.category.value_or(QString());
  const QFont micro = QorFont::qorMicro();
  const qreal microHeight = QFontMetricsF(micro).height();
  // The second line sits at the bottom; the name is centred above it, so a
  // face with tall line gaps never pushes into its neighbours.
  const QRectF nameBox = below.isEmpty() ? text
                                         : QRectF(text.left(), text.top(), text.width(),
                                                  text.height() - microHeight - 1);
  p->setFont(nameFont);
  p->setPen(QorColors::fg);
  p->drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
              nameMetrics.elidedText(row.name, Qt::ElideRight, text.width()));
  if (!below.isEmpty()) {
    p->setFont(micro);
    p->setPen(!error.isEmpty() ? QorColors::error : QorColors::fg30);
    const QRectF belowBox(text.left(), text.bottom() - microHeight, text.width(), microHeight);
    p->drawText(belowBox, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(micro).elidedText(below, Qt::ElideRight, text.width()));
  }

  const QPointF markCentre(content.right() - markWidth / 2, content.center().y());
  if (installing) {
    // A small spinner: twelve spokes, the newest brightest.
    for (int i = 0; i < 12; ++i) {
      QColor spoke = QorColors::fg;
      spoke.setAlphaF(0.15 + 0.85 * ((i + 12 - state_.spinnerPhase) % 12) / 11.0);
      p->setPen(QPen(spoke, 1.6, Qt::SolidLine, Qt::RoundCap));
      p->save();
      p->translate(markCentre);
      p->rotate(i * 30);
      p->drawLine(QPointF(0, -3.5), QPointF(0, -6.5));
      p->restore();
    }
  } else if (current) {
    p->setPen(QPen(QorColors::accent, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(markCentre + QPointF(-4, 0));
    tick.lineTo(markCentre + QPointF(-1.2, 3));
    tick.lineTo(markCentre + QPointF(4.5, -3.5));
    p->drawPath(tick);
  } else if (!row.isInstalled) {
    p->setPen(QPen(QorColors::fg30, 1.1));
    p->drawEllipse(markCentre, 6.5, 6.5);
    p->drawLine(markCentre + QPointF(0, -3.5), markCentre + QPointF(0, 3));
    p->drawLine(markCentre + QPointF(-2.6, 0.6), markCentre + QPointF(0, 3.2));
    p->drawLine(markCentre + QPointF(2.6, 0.6), markCentre + QPointF(0, 3.2));
  }
  p->restore();
}
