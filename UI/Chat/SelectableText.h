#pragma once
// The text of the chat column's cards (the sign-in card, the consent card,
// the platform sign-in card) selectable as a bubble's is: a drag or a
// double click selects, Ctrl+A takes the whole line and Ctrl+C puts the
// selection on the clipboard, before the window's own Copy and Select All
// (which wait while the line holds a selection). The selection is drawn in the bubbles'
// accent, the text keeps its colour. Main thread only.

class QLabel;

namespace SelectableText {

// Makes `label` selectable; its text colour is its palette's WindowText,
// set before.
void apply(QLabel& label);

}  // namespace SelectableText
