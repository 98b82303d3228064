#include "UI/Common/HomePopover.h"

#include "Design/QorColors.h"
#include "Design/QorTheme.h"
#include "UI/Common/HomeGlyphs.h"

#include <QPainter>
#include <QVBoxLayout>

HomePopover::HomePopover(QWidget* anchor, int width)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint), anchor_(anchor) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("homePopover"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QorColors::bgSoft);
  setPalette(palette);
  setFixedWidth(width);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 8, 0, 8);
  column_->setSpacing(0);
}

void HomePopover::addDivider(int sides, int around) {
  column_->addWidget(divider(this, sides, around));
}

QWidget* HomePopover::divider(QWidget* parent, int sides, int around) {
  auto* box = new QWidget(parent);
  auto* row = new QVBoxLayout(box);
  row->setContentsMargins(sides, around, sides, around);
  auto* line = new QFrame(box);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QorColors::over(QorColors::border, QorColors::bgSoft));
  line->setPalette(palette);
  row->addWidget(line);
  return box;
}

void HomePopover::present() {
  adjustSize();
  // Inside the anchor's window: a wide popover under a button near the right
  // edge slides left rather than hanging past the window.
  const QWidget* window = anchor_->window();
  const QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
  QorTheme::placePopoverWithin(*this, *anchor_, bounds, QorTheme::PopoverSide::below);
  show();
}

void HomePopover::hideEvent(QHideEvent* event) {
  QFrame::hideEvent(event);
  emit closed();
}

namespace HomeIcons {

QIcon icon(const QString& symbol, int size, const QColor& colour, double weight) {
  QPixmap pixmap(size * 2, size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  HomeGlyphs::paint(p, symbol, QRectF(0, 0, size, size), colour, weight);
  return QIcon(pixmap);
}

}  // namespace HomeIcons
