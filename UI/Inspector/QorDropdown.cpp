#include "UI/Inspector/QorDropdown.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"
#include "Design/QorTheme.h"
#include "UI/Common/InspectorGlyphs.h"

#include <QFontMetrics>
#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

DropdownOption::DropdownOption(const QString& label, bool isSelected, QWidget* parent)
    : KitButton(0, parent), isSelected_(isSelected) {
  setText(label);
  setCursor(Qt::PointingHandCursor);
}

int DropdownOption::rowHeight() { return QFontMetrics(QorFont::qorCaption()).height() + 13; }

QSize DropdownOption::sizeHint() const { return {QorDropdown::kListWidth - 12, rowHeight()}; }

void DropdownOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered()) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::white(0.06));
    p.drawRoundedRect(QRectF(rect()), 7, 7);
  }
  p.setFont(QorFont::qorCaption());
  p.setPen(hovered() || isSelected_ ? QorColors::fg : QorColors::fg60);
  p.drawText(QRectF(rect()).adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
  if (isSelected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(QorColors::accent);
    p.drawEllipse(QPointF(width() - 10 - 2, height() / 2.0), 2, 2);
  }
}

QorDropdown::QorDropdown(std::optional<QString> selection, const QString& placeholder,
                         QStringList options, QWidget* parent)
    : KitButton(120, parent),
      selection_(std::move(selection)),
      placeholder_(placeholder),
      options_(std::move(options)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &QorDropdown::toggle);
}

void QorDropdown::setSelection(std::optional<QString> selection) {
  if (selection == selection_) return;
  selection_ = std::move(selection);
  update();
}

QSize QorDropdown::sizeHint() const {
  return {200, QFontMetrics(QorFont::qorCaption()).height() + 16};
}

void QorDropdown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(mixColor(QorColors::white(0.05), QorColors::white(0.07), hoverMix()));
  p.drawRoundedRect(QRectF(rect()), 9, 9);
  p.setFont(QorFont::qorCaption());
  p.setPen(selection_ ? QorColors::fg : QorColors::fg45);
  p.drawText(QRectF(rect()).adjusted(11, 0, -24, 0), Qt::AlignLeft | Qt::AlignVCenter, shownText());
  InspectorGlyphs::paint(p, InspectorGlyphs::Symbol::chevronUpDown,
                         QRectF(width() - 11 - 7, height() / 2.0 - 4.5, 7, 9), QorColors::fg30,
                         1.3);
}

QList<DropdownOption*> QorDropdown::rows() const {
  if (!popup_) return {};
  return popup_->findChildren<DropdownOption*>();
}

void QorDropdown::toggle() {
  if (isPresented()) {
    popup_->close();
    return;
  }
  open();
}

void QorDropdown::open() {
  if (popup_) popup_->deleteLater();
  QFrame* frame = QorTheme::raisedPopup(this);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(1);
  auto* none = new DropdownOption(placeholder_, !selection_.has_value(), frame);
  connect(none, &QAbstractButton::clicked, this, [this] { choose(std::nullopt); });
  column->addWidget(none);
  column->addSpacing(3);
  auto* divider = new QFrame(frame);
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette dp = divider->palette();
  dp.setColor(QPalette::Window, QorColors::white(0.06));
  divider->setPalette(dp);
  column->addWidget(divider);
  column->addSpacing(3);
  auto* scroll = new QScrollArea(frame);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  auto* list = new QWidget(scroll);
  auto* listColumn = new QVBoxLayout(list);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(1);
  int height = 0;
  for (const QString& option : options_) {
    auto* row = new DropdownOption(option, selection_ == option, list);
    connect(row, &QAbstractButton::clicked, this, [this, option] { choose(option); });
    listColumn->addWidget(row);
    height += row->sizeHint().height() + 1;
  }
  scroll->setWidget(list);
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  const int listHeight = std::min(kMaxScrollHeight, std::max(0, height - 1));
  scroll->setFixedHeight(listHeight);
  column->addWidget(scroll);
  frame->setFixedWidth(kListWidth);
  frame->adjustSize();
  // Inside the window: below the field when the list fits there, else on
  // the side with more room, the scrolled part shortened to the room.
  const QWidget* win = window();
  QRect bounds(win->mapToGlobal(QPoint(0, 0)), win->size());
  int below = QorTheme::popoverRoom(*this, bounds, QorTheme::PopoverSide::below);
  int above = QorTheme::popoverRoom(*this, bounds, QorTheme::PopoverSide::above);
  const int chrome = frame->height() - listHeight;
  if (std::max(below, above) < chrome + kMinShownRows * DropdownOption::rowHeight()) {
    // A window too small to hold a usable list (the field alone): the screen.
    bounds = QRect();
    below = QorTheme::popoverRoom(*this, bounds, QorTheme::PopoverSide::below);
    above = QorTheme::popoverRoom(*this, bounds, QorTheme::PopoverSide::above);
  }
  const bool downward = frame->height() <= below || below >= above;
  const int room = downward ? below : above;
  if (frame->height() > room) {
    scroll->setFixedHeight(std::max(0, room - chrome));
    frame->adjustSize();
  }
  QorTheme::placePopoverWithin(
      *frame, *this, bounds, downward ? QorTheme::PopoverSide::below : QorTheme::PopoverSide::above,
      QorTheme::PopoverAlign::leading);
  popup_ = frame;
  frame->show();
}

void QorDropdown::choose(std::optional<QString> option) {
  QPointer<QorDropdown> self(this);  // the receiver may rebuild the inspector
  emit selected(option);
  if (self && popup_) popup_->close();
}
