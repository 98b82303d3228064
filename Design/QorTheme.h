#pragma once
// The application's appearance: Qt's Fusion style with one dark palette,
// whatever the desktop's own theme says. Near-black surfaces, cream text and
// the yellow-green accent.

#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QSize>

class QApplication;
class QFrame;
class QWidget;

namespace QorTheme {

// The dark palette, the same in every colour group except Disabled, whose
// text is dimmed.
QPalette darkPalette();

// Sets the Fusion style, the dark palette and the body font for the whole
// application, so menus, dialogs and tooltips match. Call once, before any
// window.
void apply(QApplication& app);

// A popover of `owner`: a frame that closes on an outside click, deletes
// itself when closed and fills with the raised surface colour.
QFrame* raisedPopup(QWidget* owner);

// Where a popover opens against its anchor: the side it prefers, and whether
// it is centred on the anchor or starts at the anchor's leading edge.
enum class PopoverSide { above, below };
enum class PopoverAlign { centre, leading };

// The top-left corner, in global coordinates, of a popover of `size` next to
// `anchor` (global rectangle), `gap` px away, inside `area` (the available
// area of the anchor's screen): on the preferred side when it fits there,
// else on the other side when that fits, else on the side with more room;
// then moved inside `area` on both axes (its top-left stays inside when the
// popover is larger than the area). Pure; every popover goes through it.
QPoint popoverOrigin(const QRect& anchor, QSize size, const QRect& area, PopoverSide side,
                     PopoverAlign align = PopoverAlign::centre, int gap = 4);

// Moves `popover` (already at its final size) next to `anchor` as above, on
// the screen that holds the anchor's centre: a popover never spills off that
// screen, even from a maximised window whose anchor sits at an edge.
void placePopover(QWidget& popover, const QWidget& anchor, PopoverSide side,
                  PopoverAlign align = PopoverAlign::centre, int gap = 4);

// The same inside `bounds` (global coordinates) as well as the screen: a
// popover that belongs to a column or a window stays over it. Where the two
// areas do not meet, the screen alone.
void placePopoverWithin(QWidget& popover, const QWidget& anchor, const QRect& bounds,
                        PopoverSide side, PopoverAlign align = PopoverAlign::centre, int gap = 4);

// The room a popover next to `anchor` has on `side` inside `bounds` and the
// anchor's screen, in pixels (0 when none): what a list may grow to.
int popoverRoom(const QWidget& anchor, const QRect& bounds, PopoverSide side, int gap = 4);

}  // namespace QorTheme
