#include "Engine/Motion/MotionCounter.h"

#include "Engine/Motion/MotionRamps.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace MotionCounter {

namespace {

constexpr double kShortestCount = 0.001;

QString numberText(double rounded, bool grouping) {
  // Values beyond the 64-bit range (or not numbers) have no designed text;
  // they are written without conversion to an integer.
  if (!(std::abs(rounded) < 9.2e18)) return QString::number(rounded, 'f', 0);
  const qint64 n = qint64(rounded);
  if (!grouping) return QString::number(n);
  QLocale locale;
  locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
  const QString text = locale.toString(n);
  return text.isEmpty() ? QString::number(n) : text;
}

}  // namespace

std::optional<QString> counterText(const MotionLayer& layer, double t) {
  if (!layer.countTo) return std::nullopt;
  MotionAnimation ramp;
  ramp.from = layer.countFrom.value_or(0);
  ramp.to = *layer.countTo;
  ramp.startSec = layer.countStartSec;
  ramp.endSec = std::max(layer.countEndSec, layer.countStartSec + kShortestCount);
  ramp.easing = layer.countEasing;
  const double e = MotionRamps::progress(ramp, t);
  const double n = ramp.from + (ramp.to - ramp.from) * e;
  return layer.countPrefix + numberText(std::round(n), layer.countGrouping) + layer.countSuffix;
}

}  // namespace MotionCounter
