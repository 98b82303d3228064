#include "Design/QorTheme.h"

#include "Design/QorColors.h"
#include "Design/QorFont.h"

#include <QApplication>
#include <QFrame>
#include <QScreen>
#include <QStyleFactory>

#include <algorithm>

namespace QorTheme {

namespace {

// White at an opacity, flattened over the black background.
QColor whiteOverBlack(double opacity) {
  const int level = qRound(255 * opacity);
  return QColor(level, level, level);
}

}  // namespace

QPalette darkPalette() {
  using namespace QorColors;

  QPalette p;
  p.setColor(QPalette::Window, bg);
  p.setColor(QPalette::WindowText, cream);
  p.setColor(QPalette::Base, bgSoft);
  p.setColor(QPalette::AlternateBase, raised);
  p.setColor(QPalette::Text, cream);
  p.setColor(QPalette::PlaceholderText, whiteOverBlack(0.45));
  p.setColor(QPalette::Button, raised);
  p.setColor(QPalette::ButtonText, cream);
  p.setColor(QPalette::BrightText, cream);
  p.setColor(QPalette::ToolTipBase, raised);
  p.setColor(QPalette::ToolTipText, cream);
  p.setColor(QPalette::Highlight, accent);
  p.setColor(QPalette::HighlightedText, ink);
  p.setColor(QPalette::Link, accent);
  p.setColor(QPalette::LinkVisited, accent);
  // Bevel shades used by the style's frames and separators.
  p.setColor(QPalette::Light, whiteOverBlack(0.2));
  p.setColor(QPalette::Midlight, whiteOverBlack(0.12));
  p.setColor(QPalette::Mid, whiteOverBlack(0.06));
  p.setColor(QPalette::Dark, bgSoft);
  p.setColor(QPalette::Shadow, bg);

  const QColor dimmed = whiteOverBlack(0.3);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, dimmed);
  p.setColor(QPalette::Disabled, QPalette::Highlight, raised);
  return p;
}

void apply(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  app.setPalette(darkPalette());
  app.setFont(QorFont::qorBody());
}

QFrame* raisedPopup(QWidget* owner) {
  auto* frame = new QFrame(owner, Qt::Popup);
  frame->setAttribute(Qt::WA_DeleteOnClose);
  frame->setAutoFillBackground(true);
  QPalette palette = frame->palette();
  palette.setColor(QPalette::Window, QorColors::raised);
  frame->setPalette(palette);
  return frame;
}

QPoint popoverOrigin(const QRect& anchor, QSize size, const QRect& area, PopoverSide side,
                     PopoverAlign align, int gap) {
  const int aboveY = anchor.top() - gap - size.height();
  const int belowY = anchor.bottom() + 1 + gap;
  const bool fitsAbove = aboveY >= area.top();
  const bool fitsBelow = belowY + size.height() - 1 <= area.bottom();
  bool above = side == PopoverSide::above;
  if (above ? !fitsAbove : !fitsBelow) {
    if (above ? fitsBelow : fitsAbove)
      above = !above;
    else  // fits on neither side: the side with more room
      above = anchor.top() - area.top() > area.bottom() - anchor.bottom();
  }
  int y = above ? aboveY : belowY;
  int x = align == PopoverAlign::centre ? anchor.left() + anchor.width() / 2 - size.width() / 2
                                        : anchor.left();
  // Inside the area; the top-left wins when the popover is larger than it.
  x = std::max(area.left(), std::min(x, area.right() + 1 - size.width()));
  y = std::max(area.top(), std::min(y, area.bottom() + 1 - size.height()));
  return {x, y};
}

namespace {

const QScreen* screenOf(const QWidget& anchor, const QRect& global) {
  const QScreen* screen = QGuiApplication::screenAt(global.center());
  if (!screen) screen = anchor.screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen;
}

QRect globalRect(const QWidget& anchor) {
  return {anchor.mapToGlobal(QPoint(0, 0)), anchor.size()};
}

// The screen's available area, cut to `bounds` when they meet.
QRect areaWithin(const QScreen& screen, const QRect& bounds) {
  const QRect available = screen.availableGeometry();
  const QRect both = available & bounds;
  return bounds.isNull() || both.isEmpty() ? available : both;
}

}  // namespace

void placePopover(QWidget& popover, const QWidget& anchor, PopoverSide side, PopoverAlign align,
                  int gap) {
  placePopoverWithin(popover, anchor, QRect(), side, align, gap);
}

void placePopoverWithin(QWidget& popover, const QWidget& anchor, const QRect& bounds,
                        PopoverSide side, PopoverAlign align, int gap) {
  const QRect global = globalRect(anchor);
  const QScreen* screen = screenOf(anchor, global);
  if (!screen) {
    popover.move(global.left(), global.bottom() + 1 + gap);
    return;
  }
  popover.move(
      popoverOrigin(global, popover.size(), areaWithin(*screen, bounds), side, align, gap));
}

int popoverRoom(const QWidget& anchor, const QRect& bounds, PopoverSide side, int gap) {
  const QRect global = globalRect(anchor);
  const QScreen* screen = screenOf(anchor, global);
  const QRect area = screen ? areaWithin(*screen, bounds) : bounds;
  const int room = side == PopoverSide::below ? area.bottom() - global.bottom() - gap
                                              : global.top() - gap - area.top();
  return std::max(0, room);
}

}  // namespace QorTheme
