// Signatures of motion layers, whether a layer ever changes, and its text
// unit count (declared in MotionMeter.h).

#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/Motion/MotionMeter.h"
#include "Engine/Motion/MotionRamps.h"
#include "Engine/Motion/MotionSignaturePlan.h"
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

namespace MotionSignaturePlan {

Plan prepare(const MotionLayer& layer) {
  Plan plan;
  plan.layer = &layer;
  for (const MotionAnimation& ramp : layer.animations) plan.ramped |= 1u << unsigned(ramp.property);
  plan.delivered = layer.kind == MotionLayer::Kind::text && layer.delivery &&
                   *layer.delivery != QLatin1String("letters");
  if (layer.unit) {
    const int n = MotionMeter::unitCount(layer);
    plan.unitStarts.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
      plan.unitStarts.push_back(MotionLayerEvaluation::unitStart(layer, i));
    plan.unitDuration = layer.unitDurSec ? std::max(*layer.unitDurSec, kShortestUnitDuration)
                                         : kDefaultUnitDuration;
  } else if (layer.letterStaggerSec > 0) {
    plan.letters = MotionTextCount::characters(layer.text.value_or(QString()));
  }
  if (layer.children) {
    plan.children.reserve(size_t(layer.children->size()));
    for (const MotionLayer& child : *layer.children) plan.children.push_back(prepare(child));
  }
  return plan;
}

void append(const Plan& plan, double t, double duration, std::vector<double>& out) {
  const MotionLayer& layer = *plan.layer;
  // A property without ramps holds its base value: only ramped ones chain.
  const auto value = [&](Property p, double base) {
    return (plan.ramped >> unsigned(p)) & 1u ? MotionRamps::chain(layer.animations, p, base, t)
                                             : base;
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
  // Without a spoken delivery the performed values are the plain chains.
  for (Property p : {Property::opacity, Property::scale, Property::reveal})
    out.push_back(plan.delivered ? MotionLayerEvaluation::performed(layer, p, t, duration)
                                 : value(p, MotionLayerEvaluation::baseValue(layer, p)));
  if (layer.countTo) out.push_back(counterValue(layer, t));
  if (layer.unit) {
    double sum = 0;
    for (double start : plan.unitStarts) sum += clamp01((t - start) / plan.unitDuration);
    out.push_back(sum);
  } else if (layer.letterStaggerSec > 0) {
    const double d = std::max(layer.letterDurSec, kShortestLetterDuration);
    double sum = 0;
    for (int i = 0; i < plan.letters; ++i)
      sum += clamp01((t - (layer.letterStartSec + i * layer.letterStaggerSec)) / d);
    out.push_back(sum);
  }
  if (layer.karaoke && layer.words) out.push_back(karaokeWord(*layer.words, t));
  if (layer.kind == MotionLayer::Kind::video || layer.kind == MotionLayer::Kind::web)
    out.push_back(t);
  if (!plan.children.empty()) {
    const double childDuration = layer.childDurationSec.value_or(duration);
    for (const Plan& child : plan.children)
      append(child, t - layer.childTimeOffsetSec, childDuration, out);
  }
}

}  // namespace MotionSignaturePlan

void MotionMeter::appendSignature(const MotionLayer& layer, double t, double duration,
                                  std::vector<double>& out) {
  MotionSignaturePlan::append(MotionSignaturePlan::prepare(layer), t, duration, out);
}

std::vector<double> MotionMeter::signature(const MotionLayer& layer, double t, double duration) {
  std::vector<double> out;
  appendSignature(layer, t, duration, out);
  return out;
}

bool MotionMeter::everChanges(const MotionLayer& layer, double duration, double fps) {
  const MotionSignaturePlan::Plan plan = MotionSignaturePlan::prepare(layer);
  std::vector<double> reference;
  MotionSignaturePlan::append(plan, 0, duration, reference);
  const double step = 3 / std::max(fps, 1.0);
  std::vector<double> sample;
  sample.reserve(reference.size());
  for (qint64 i = 1;; ++i) {
    const double time = i * step;
    if (!(time <= duration + 1e-9)) break;
    sample.clear();
    MotionSignaturePlan::append(plan, std::min(duration, time), duration, sample);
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
