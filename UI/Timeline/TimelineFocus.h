#pragma once
// A click on the timeline takes the keyboard from whatever text field had
// it, so typing then drives the editor instead. Main thread only.

namespace TimelineFocus {

// Clears the focus widget of the active window, if any.
void clear();

}  // namespace TimelineFocus
