#pragma once
// The application's appearance: Qt's Fusion style with one dark palette,
// whatever the desktop's own theme says. Near-black surfaces, cream text and
// the yellow-green accent.

#include <QPalette>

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

}  // namespace QorTheme
