// Signatures of motion layers, whether a layer ever changes, and its text
// unit count (declared in MotionMeter.h).

#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/Motion/MotionMeter.h"
#include "Engine/Motion/MotionRamps.h"
#include "Engine/Motion/MotionTextCount.h"

#include <algorithm>
#include <cmath>

namespace {

using Property = MotionAnimation::Property;

constexpr double kDifference = 0.0001;         // numbers further apart than this differ
constexpr double kDefaultUnitDuration = 0.45;  // seconds a text unit takes to arrive
constexpr double kShortestUnitDuration = 0.02;
constexpr double kShortestLetterDuration = 0.01;
constexpr double kShortestCount = 0.001;

double clamp01(double v) { return v <= 0 ? 0 : (v >= 1 ? 1 : v); }

double counterValue(const MotionLayer& layer, double t) {
  MotionAnimation ramp;
  ramp.from = layer.countFrom.value_or(0);
  ramp.to = *layer.countTo;
  ramp.startSec = layer.countStartSec;
  ramp.endSec = std::max(layer.countEndSec, layer.countStartSec + kShortestCount);
  ramp.easing = layer.countEasing;
  return std::round(ramp.from + (ramp.to - ramp.from) * MotionRamps::progress(ramp, t));
}

double unitArrival(const MotionLayer& layer, double t) {
  const int n = MotionMeter::unitCount(layer);
  const double d =
      layer.unitDurSec ? std::max(*layer.unitDurSec, kShortestUnitDuration) : kDefaultUnitDuration;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += clamp01((t - MotionLayerEvaluation::unitStart(layer, i)) / d);
  return sum;
}

double letterArrival(const MotionLayer& layer, double t) {
  const int k = MotionTextCount::characters(layer.text.value_or(QString()));
  const double d = std::max(layer.letterDurSec, kShortestLetterDuration);
  double sum = 0;
  for (int i = 0; i < k; ++i)
    sum += clamp01((t - (layer.letterStartSec + i * layer.letterStaggerSec)) / d);
  return sum;
}

double karaokeWord(const QList<MotionLayer::KaraokeWord>& words, double t) {
  for (qsizetype i = words.size() - 1; i >= 0; --i)
    if (words[i].start <= t && t < words[i].end) return double(i);
  return -1;
}

bool differs(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::abs(a[i] - b[i]) > kDifference) return true;
  return false;
}

}  // namespace

void MotionMeter::appendSignature(const MotionLayer& layer, double t, double duration,
                                  std::vector<double>& out) {
  // Most properties of most layers have no ramp: their value is the base,
  // so only the ramped ones go through the chain.
  unsigned ramped = 0;
  for (const MotionAnimation& ramp : layer.animations) ramped |= 1u << unsigned(ramp.property);
  const auto value = [&](Property p, double base) {
    return (ramped >> unsigned(p)) & 1u ? MotionRamps::chain(layer.animations, p, base, t) : base;
  };
  out.push_back(value(Property::x, layer.x));
  out.push_back(value(Property::y, layer.y));
  out.push_back(value(Property::rotation, layer.rotationDeg));
  out.push_back(value(Property::scaleX, layer.scaleX));
  out.push_back(value(Property::scaleY, layer.scaleY));
  out.push_back(value(Property::blur, layer.blur));
  out.push_back(value(Property::width, 1.0));
  out.push_back(value(Property::height, 1.0));
  out.push_back(value(Property::trim, 1.0));
  out.push_back(value(Property::rotationX, layer.rotationXDeg));
  out.push_back(value(Property::rotationY, layer.rotationYDeg));
  // A spoken delivery shapes these on text layers; otherwise they are the
  // plain chains.
  const bool delivered = layer.kind == MotionLayer::Kind::text && layer.delivery &&
                         *layer.delivery != QLatin1String("letters");
  for (Property p : {Property::opacity, Property::scale, Property::reveal})
    out.push_back(delivered ? MotionLayerEvaluation::performed(layer, p, t, duration)
                            : value(p, MotionLayerEvaluation::baseValue(layer, p)));
  if (layer.countTo) out.push_back(counterValue(layer, t));
  if (layer.unit)
    out.push_back(unitArrival(layer, t));
  else if (layer.letterStaggerSec > 0)
    out.push_back(letterArrival(layer, t));
  if (layer.karaoke && layer.words) out.push_back(karaokeWord(*layer.words, t));
  if (layer.kind == MotionLayer::Kind::video || layer.kind == MotionLayer::Kind::web)
    out.push_back(t);
  if (layer.children) {
    const double childDuration = layer.childDurationSec.value_or(duration);
    for (const MotionLayer& child : *layer.children)
      appendSignature(child, t - layer.childTimeOffsetSec, childDuration, out);
  }
}

std::vector<double> MotionMeter::signature(const MotionLayer& layer, double t, double duration) {
  std::vector<double> out;
  appendSignature(layer, t, duration, out);
  return out;
}

bool MotionMeter::everChanges(const MotionLayer& layer, double duration, double fps) {
  const std::vector<double> reference = signature(layer, 0, duration);
  const double step = 3 / std::max(fps, 1.0);
  std::vector<double> sample;
  sample.reserve(reference.size());
  for (qint64 i = 1;; ++i) {
    const double time = i * step;
    if (!(time <= duration + 1e-9)) break;
    sample.clear();
    appendSignature(layer, std::min(duration, time), duration, sample);
    if (differs(sample, reference)) return true;
  }
  return false;
}

int MotionMeter::unitCount(const MotionLayer& layer) {
  const QString text = layer.text.value_or(QString());
  int n = 0;
  if (layer.unit == QLatin1String("letter"))
    n = MotionTextCount::visibleCharacters(text);
  else if (layer.unit == QLatin1String("line"))
    n = MotionTextCount::lines(text);
  else
    n = MotionTextCount::words(text);
  return std::max(n, 1);
}
