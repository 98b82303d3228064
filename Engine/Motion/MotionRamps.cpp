#include "Engine/Motion/MotionRamps.h"

#include "Engine/Motion/MotionEasing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace MotionRamps {

namespace {

using Property = MotionAnimation::Property;

bool wiggles(const MotionAnimation& ramp) {
  return ramp.wiggleHz && ramp.wiggleAmount && *ramp.wiggleHz > 0 && *ramp.wiggleAmount != 0;
}

double fract(double v) { return v - std::floor(v); }

double lattice(double n, double seed) {
  return 2 * fract(std::sin(n * 127.1 + seed * 311.7) * 43758.5453) - 1;
}

// FNV-1a over the UTF-8 bytes, as a signed 64-bit value.
qint64 fixedHash(const QString& text) {
  quint64 h = 14695981039346656037ull;
  for (const char byte : text.toUtf8()) {
    h ^= quint64(quint8(byte));
    h *= 1099511628211ull;
  }
  return qint64(h);
}

std::array<double, 14> makeSeeds() {
  std::array<double, 14> seeds{};
  for (int i = 0; i < int(seeds.size()); ++i)
    seeds[i] = double(fixedHash(motionPropertyName(Property(i))) % 977);
  return seeds;
}

}  // namespace

double rawProgress(const MotionAnimation& ramp, double t) {
  if (!(ramp.endSec > ramp.startSec)) return 1;
  const double c = (t - ramp.startSec) / (ramp.endSec - ramp.startSec);
  double p = c <= 0 ? 0 : (c > 1 ? 1 : c);
  if (ramp.loop && t > ramp.startSec) {
    const double whole = std::trunc(c);
    p = c - whole;
    if (ramp.pingPong && std::fmod(whole, 2.0) != 0) p = 1 - p;
  }
  return p;
}

double progress(const MotionAnimation& ramp, double t) {
  if (!(ramp.endSec > ramp.startSec)) return 1;
  const double p = rawProgress(ramp, t);
  if (ramp.easing == MotionAnimation::Easing::spring)
    return MotionEasing::spring(p, ramp.springDamping, ramp.springStiffness);
  return MotionEasing::shape(p, ramp.easing, ramp.bez, ramp.overshootBy);
}

bool isScaleProperty(Property property) {
  return property == Property::scale || property == Property::scaleX ||
         property == Property::scaleY;
}

double interpolate(Property property, double a, double b, double e) {
  if (isScaleProperty(property) && a > 0 && b > 0 && std::max(a, b) / std::min(a, b) >= 1.5) {
    const double la = std::log(a);
    return std::exp(la + (std::log(b) - la) * e);
  }
  return a + (b - a) * e;
}

double chain(const QList<MotionAnimation>& ramps, Property property, double base, double t) {
  // Each ramp started by `t` replaces the value of those before it in start
  // order (ties in list order), so only the last one started counts: the
  // latest start, the later in the list on a tie. One pass, no sorting.
  const MotionAnimation* last = nullptr;
  for (const MotionAnimation& ramp : ramps) {
    if (ramp.property != property || ramp.startSec > t) continue;
    if (!last || !(ramp.startSec < last->startSec)) last = &ramp;
  }
  if (!last) return base;
  double value = interpolate(property, last->from, last->to, progress(*last, t));
  if (wiggles(*last))
    value += *last->wiggleAmount * noise(*last->wiggleHz * t, wiggleSeed(property));
  return value;
}

double noise(double x, double seed) {
  const double i = std::floor(x);
  const double f = x - i;
  const double a = lattice(i, seed);
  const double b = lattice(i + 1, seed);
  return a + (b - a) * f * f * (3 - 2 * f);
}

double wiggleSeed(Property property) {
  static const std::array<double, 14> seeds = makeSeeds();
  return seeds[size_t(property)];
}

}  // namespace MotionRamps
