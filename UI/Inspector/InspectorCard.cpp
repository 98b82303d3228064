#include "UI/Inspector/InspectorCard.h"

#include "Design/QorColors.h"
#include "Design/QorEyebrowModifier.h"
#include "Design/QorFont.h"
#include "Design/QorLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

InspectorCard::InspectorCard(QWidget* parent) : QWidget(parent) {
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(14, 14, 14, 14);
  rows_->setSpacing(13);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void InspectorCard::addRow(QWidget* row) { rows_->addWidget(row); }

void InspectorCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QorColors::white(0.035));
  p.drawRoundedRect(QRectF(rect()), 12, 12);
}

CardTitle::CardTitle(const QString& title, std::optional<QString> badge, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(7);
  title_ = new QLabel(title, this);
  QorEyebrowModifier::apply(*title_);
  badge_ = new QLabel(this);
  badge_->setFont(QorFont::qorMicro());
  QPalette pal = badge_->palette();
  pal.setColor(QPalette::WindowText, QorColors::accent);
  badge_->setPalette(pal);
  row->addWidget(title_);
  row->addWidget(badge_);
  row->addStretch(1);
  setBadge(std::move(badge));
}

void CardTitle::setBadge(std::optional<QString> badge) {
  badge_->setText(badge.value_or(QString()));
  badge_->setVisible(badge.has_value());
}

std::optional<QString> CardTitle::badge() const {
  if (badge_->isHidden()) return std::nullopt;
  return badge_->text();
}

QString CardTitle::title() const { return title_->text(); }

WrapLabel::WrapLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
    : QLabel(text, parent) {
  setFont(font);
  QorLabel::setTextColour(*this, colour);
  setWordWrap(true);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void WrapLabel::setWrapped(const QString& text) {
  setText(text);
  fit();
}

void WrapLabel::fit() {
  const int h = heightForWidth(width());
  if (h > 0 && h != minimumHeight()) setMinimumHeight(h);
}

void WrapLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

void WrapLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) fit();
}
