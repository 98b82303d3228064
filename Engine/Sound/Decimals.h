#pragma once
// Rounding of the analysis records: to a number of decimals, halves away
// from zero (2.45 → 2.5, −2.45 → −2.5), never truncating. The value is
// scaled, rounded and scaled back, so it is the double nearest the decimal
// result. The one rounding of the sound analyses, the measurement records
// and the tool results (ToolOutput::rounded and r3 call it).

#include <QString>

#include <charconv>
#include <cmath>

namespace Decimals {

inline double round(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale + 0.0;  // + 0.0: never −0
}

// To three decimals, the records' usual precision.
inline double r3(double value) { return round(value, 3); }

// round() and 0 for a value that is not finite (the measurement records).
inline double roundFinite(double value, int decimals) {
  return std::isfinite(value) ? round(value, decimals) : 0.0;
}

// The shortest decimal text of `value` that reads back as it, always with
// at least one digit after the point and a hyphen-minus for negatives:
// 2.0, -4.5, 50.2. Never an exponent.
inline QString shortest(double value) {
  char buffer[400];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value + 0.0, std::chars_format::fixed).ptr;
  QString text = QString::fromLatin1(buffer, end - buffer);
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace Decimals
