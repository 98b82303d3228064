#pragma once
// The pointer as the edge autoscroller reads it: the global cursor position
// mapped into the key (focus) window, top-left origin, in logical pixels.
// Main thread only.

#include <QPointF>

#include <optional>

namespace KeyWindowPointer {

// None when no window of the application has the focus.
std::optional<QPointF> read();

}  // namespace KeyWindowPointer
