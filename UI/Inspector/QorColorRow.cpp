#include "UI/Inspector/QorColorRow.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Platform/Image/HexColor.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

const QStringList QorColorRow::kSwatches = {QStringLiteral("#F1ECE5"), QStringLiteral("#0A0A0A"),
                                            QStringLiteral("#FFFFFF"), QStringLiteral("#A8C152"),
                                            QStringLiteral("#DC2626"), QStringLiteral("#F59E0B"),
                                            QStringLiteral("#7B9AAB"), QStringLiteral("#8B5CF6")};

QColor swatchColor(const QString& hex) { return colorFromHex(hex).value_or(Qt::white); }

SwatchDot::SwatchDot(const QString& hex, bool isSelected, QWidget* parent)
    : KitButton(120, parent), hex_(hex), isSelected_(isSelected) {
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
  setToolTip(hex);
}

void SwatchDot::setSelected(bool on) {
  if (on == isSelected_) return;
  isSelected_ = on;
  update();
}

void SwatchDot::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double r = 8 * (1 + 0.15 * hoverMix());
  const QPointF c = QRectF(rect()).center();
  p.setBrush(swatchColor(hex_));
  p.setPen(isSelected_ ? QPen(QorColors::accent, 1.5) : QPen(QorColors::border, 1));
  p.drawEllipse(c, r, r);
}

QorColorRow::QorColorRow(const QString& hex, QWidget* parent) : QWidget(parent), hex_(hex) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);
  auto* line = new QHBoxLayout;
  line->setSpacing(5 - 4);  // swatches are 20 wide around a 16 px dot
  for (const QString& s : kSwatches) {
    auto* dot = new SwatchDot(s, false, this);
    connect(dot, &QAbstractButton::clicked, this, [this, s] {
      field_->setText(s);
      emit changed(s);
    });
    swatches_.append(dot);
    line->addWidget(dot);
  }
  line->addStretch(1);
  column->addLayout(line);
  auto* fieldLine = new QHBoxLayout;
  fieldLine->setContentsMargins(29, 0, 0, 0);  // the preview square is painted there
  field_ = new QLineEdit(this);
  field_->setFrame(false);
  field_->setPlaceholderText(QStringLiteral("#RRGGBB"));
  field_->setFont(QorFont::qorMono());
  field_->setTextMargins(8, 5, 8, 5);
  QPalette pal = field_->palette();
  pal.setColor(QPalette::Text, QorColors::fg80);
  pal.setColor(QPalette::PlaceholderText, QorColors::fg30);
  pal.setColor(QPalette::Highlight, QorColors::accent);
  pal.setColor(QPalette::Base, QorColors::white(0.05));
  field_->setPalette(pal);
  field_->setStyleSheet(
      QStringLiteral("QLineEdit { border-radius: 6px; background: rgba(255, "
                     "255, 255, 13); }"));
  connect(field_, &QLineEdit::returnPressed, this, &QorColorRow::commitDraft);
  fieldLine->addWidget(field_, 1);
  column->addLayout(fieldLine);
  field_->setText(hex_.toUpper());
  markSwatches();
}

QString QorColorRow::draft() const { return field_->text(); }

void QorColorRow::setHex(const QString& hex) {
  hex_ = hex;
  if (!field_->hasFocus()) field_->setText(hex.toUpper());
  markSwatches();
  update();
}

std::optional<QString> QorColorRow::normalizedHex(const QString& draft) {
  qsizetype from = 0, to = draft.size();
  auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (from < to && blank(draft.at(from))) ++from;
  while (to > from && blank(draft.at(to - 1))) --to;
  QString s = draft.mid(from, to - from).toUpper();
  if (!s.startsWith(QLatin1Char('#'))) s.prepend(QLatin1Char('#'));
  // Exactly six hex digits: the committed form is always "#RRGGBB", so a
  // sign that the colour reader would tolerate is refused here.
  static const QRegularExpression sixDigits(QStringLiteral("^#[0-9A-F]{6}$"));
  if (!sixDigits.match(s).hasMatch() || !colorFromHex(s)) return std::nullopt;
  return s;
}

void QorColorRow::commitDraft() {
  if (const auto s = normalizedHex(field_->text())) {
    field_->setText(*s);
    emit changed(*s);
  } else {
    field_->setText(hex_.toUpper());
  }
}

void QorColorRow::markSwatches() {
  for (SwatchDot* dot : swatches_)
    dot->setSelected(dot->hex().compare(hex_, Qt::CaseInsensitive) == 0);
}

void QorColorRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect f = field_->geometry();
  const QRectF square(0.5, f.center().y() - 11 + 0.5, 21, 21);
  p.setBrush(swatchColor(hex_));
  p.setPen(QPen(QorColors::border, 1));
  p.drawRoundedRect(square, 5, 5);
}
