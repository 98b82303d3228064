#include "Engine/Color/ColorRead.h"

#include <array>
#include <cmath>

namespace ColorRead {

QString hueName(double degrees) {
  static const std::array<const char*, 12> kNames = {
      "red",  "orange",    "yellow", "yellow-green", "green",   "spring green",
      "cyan", "teal-blue", "blue",   "violet",       "magenta", "rose"};
  // The band index: (angle + 15) mod 360, / 30, cut to a whole number.
  // A negative angle wraps to its positive equivalent first (-50 is 310).
  double shifted = std::fmod(degrees + 15.0, 360.0);
  if (!std::isfinite(shifted)) return QString::fromLatin1(kNames[0]);
  if (shifted < 0) shifted += 360.0;
  const auto k = static_cast<size_t>(shifted / 30.0) % kNames.size();
  return QString::fromLatin1(kNames[k]);
}

}  // namespace ColorRead
