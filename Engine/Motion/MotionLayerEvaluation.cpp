#include "Engine/Motion/MotionLayerEvaluation.h"

#include "Engine/Motion/MotionEasing.h"
#include "Engine/Motion/MotionRamps.h"

#include <algorithm>
#include <cmath>

namespace MotionLayerEvaluation {

namespace {

using Property = MotionAnimation::Property;

constexpr double kMinimumHold = 0.3;

// A delivery curve at u = elapsed / span: u clamped to 0…1; an undefined
// quotient (0 / 0) counts as 0, an infinite one as 1.
double curve(double u, double x1, double y1, double x2, double y2) {
  if (std::isnan(u)) return 0;
  return MotionEasing::cubicBezier(u, x1, y1, x2, y2);
}

double holdCurve(double u) { return curve(u, 0.3, 0, 0.5, 1); }
double hitCurve(double u) { return curve(u, 0.1, 0.8, 0.2, 1); }
double fadeCurve(double u) { return curve(u, 0.25, 0.1, 0.25, 1); }
double softFadeCurve(double u) { return curve(u, 0.3, 0, 0.4, 1); }
double revealCurve(double u) { return curve(u, 0.16, 1, 0.3, 1); }

// The factor a delivery applies to a property from its start on; 1 where the
// delivery does not shape that property.
double deliveryFactor(const QString& delivery, Property property, double d, double hold) {
  const double h = holdCurve(d / hold);
  if (property == Property::scale) {
    if (delivery == QLatin1String("punch"))
      return (1.16 + (1.0 - 1.16) * hitCurve(d / 0.133)) * (1 + 0.02 * h);
    if (delivery == QLatin1String("whisper")) return 0.97 + 0.03 * h;
    if (delivery == QLatin1String("grow")) return 0.92 + 0.14 * h;
  } else if (property == Property::opacity) {
    if (delivery == QLatin1String("punch")) return fadeCurve(d / 0.067);
    if (delivery == QLatin1String("grow")) return fadeCurve(d / 0.167);
    if (delivery == QLatin1String("whisper")) return softFadeCurve(d / 0.267);
  } else if (property == Property::reveal) {
    if (delivery == QLatin1String("maskReveal")) return revealCurve(d / 0.43);
  }
  return 1;
}

}  // namespace

double baseValue(const MotionLayer& layer, Property property) {
  switch (property) {
    case Property::x:
      return layer.x;
    case Property::y:
      return layer.y;
    case Property::scale:
      return layer.scale;
    case Property::rotation:
      return layer.rotationDeg;
    case Property::opacity:
      return layer.opacity;
    case Property::scaleX:
      return layer.scaleX;
    case Property::scaleY:
      return layer.scaleY;
    case Property::blur:
      return layer.blur;
    case Property::rotationY:
      return layer.rotationYDeg;
    case Property::rotationX:
      return layer.rotationXDeg;
    case Property::reveal:
    case Property::width:
    case Property::height:
    case Property::trim:
      return 1;
  }
  return 1;
}

double performed(const MotionLayer& layer, Property property, double t, double clipDuration) {
  const double v = MotionRamps::chain(layer.animations, property, baseValue(layer, property), t);
  if (layer.kind != MotionLayer::Kind::text || !layer.delivery ||
      *layer.delivery == QLatin1String("letters"))
    return v;
  const double start = layer.deliveryStartSec;
  for (const MotionAnimation& ramp : layer.animations) {
    if (ramp.property == property && ramp.startSec <= start + 1e-6) return v;
  }
  const QString& delivery = *layer.delivery;
  const double d = t - start;
  if (d < 0) {
    if (property == Property::opacity) return 0;
    if (property == Property::reveal && delivery == QLatin1String("maskReveal")) return 0;
    return v;
  }
  double hold = layer.deliveryHoldSec.value_or(clipDuration - start);
  if (!layer.deliveryHoldSec && !(hold >= kMinimumHold)) hold = kMinimumHold;
  return v * deliveryFactor(delivery, property, d, hold);
}

double effectiveUnitStagger(const MotionLayer& layer) {
  if (layer.unitStaggerSec) return std::max(*layer.unitStaggerSec, 0.0);
  if (layer.unit == QLatin1String("letter")) return 0.03;
  if (layer.unit == QLatin1String("line")) return 0.15;
  return 0.08;
}

double unitStart(const MotionLayer& layer, int i) {
  if (layer.unitTimes && !layer.unitTimes->isEmpty()) {
    const QList<double>& times = *layer.unitTimes;
    if (i < times.size()) return times[i];
    return times.last() + effectiveUnitStagger(layer) * (i - times.size() + 1);
  }
  if (layer.unit == QLatin1String("word") && layer.words && layer.words->size() > i)
    return layer.words->at(i).start;
  return layer.unitStartSec + i * effectiveUnitStagger(layer);
}

int effectiveRepeatCount(const MotionLayer& layer) {
  qsizetype count = layer.repeatCount;
  if (layer.repeatValues) count = std::max(count, layer.repeatValues->size());
  if (layer.repeatColors) count = std::max(count, layer.repeatColors->size());
  if (layer.repeatNumbers) count = std::max(count, layer.repeatNumbers->size());
  return count < 2 ? 1 : int(count);
}

}  // namespace MotionLayerEvaluation
