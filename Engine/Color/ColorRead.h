#pragma once
// Plain-language reading of colour. This build holds only the hue names; the
// frame measurement joins later.

#include <QString>

namespace ColorRead {

// The name of the 30-degree band holding `degrees`, bands centred on
// multiples of 30: "red" (345 up to 15), "orange", "yellow", "yellow-green",
// "green", "spring green", "cyan", "teal-blue", "blue", "violet", "magenta",
// "rose". Callers pass 0...360; other angles wrap (-50 is
// 310, "magenta"); NaN and infinities read as "red".
QString hueName(double degrees);

}  // namespace ColorRead
