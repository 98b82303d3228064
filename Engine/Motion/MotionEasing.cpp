#include "Engine/Motion/MotionEasing.h"

#include <algorithm>
#include <cmath>

namespace MotionEasing {

namespace {

using Easing = MotionAnimation::Easing;

double clamp01(double x) {
  if (!(x > 0)) return 0;  // NaN included
  return x < 1 ? x : 1;
}

double bezierAxis(double s, double p1, double p2) {
  const double r = 1 - s;
  return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double overshoot(double x, std::optional<double> overshootBy) {
  double g = 0.08;
  if (overshootBy) g = *overshootBy <= 0 ? 0 : std::min(*overshootBy, 0.5);
  if (x < 0.25) return (1 + g) * expoOut(std::clamp(4 * x, 0.0, 1.0));
  const double u = std::clamp((x - 0.25) / 0.75, 0.0, 1.0);
  return 1 + g * (1 - easeInOut(u));
}

double slam(double x) {
  // The divisor is the numerator at x = 1, so the value ends at exactly 1.
  return (0.72 * (1 - std::exp(-35 * x)) + 0.28 * (1 - std::exp(-7.3 * x))) / 0.9998108491429453;
}

double whip(double x) {
  if (x < 0.5) return 0.5 * expoIn(std::min(2 * x, 1.0));
  return 0.5 + 0.5 * expoOut(std::clamp(2 * x - 1, 0.0, 1.0));
}

}  // namespace

double easeInOut(double x) {
  if (x < 0.5) return 4 * x * x * x;
  const double r = 2 - 2 * x;
  return 1 - r * r * r / 2;
}

// The divisor is 1 - 2^-10, so the value is exactly 1 at x = 1. The ends
// are returned without the power, which gives them exactly as well: most
// ramps are read before their start or after their end.
double expoOut(double x) {
  if (x == 0 || x == 1) return x;
  return (1 - std::pow(2.0, -10 * x)) / 0.9990234375;
}

double expoIn(double x) {
  if (x == 0 || x == 1) return x;
  return (std::pow(2.0, 10 * x) - 1) / 1023;
}

double cubicBezier(double x, double x1, double y1, double x2, double y2) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 1) return 1;
  double s = x;
  for (int i = 0; i < 8; ++i) {
    const double err = bezierAxis(s, x1, x2) - x;
    if (std::abs(err) < 1e-5) return bezierAxis(s, y1, y2);
    const double slope = (bezierAxis(s + 1e-5, x1, x2) - bezierAxis(s - 1e-5, x1, x2)) / 2e-5;
    if (std::abs(slope) < 1e-8) break;
    s = clamp01(s - err / slope);
  }
  double lo = 0, hi = 1, m = 0.5;
  for (int i = 0; i < 24; ++i) {
    m = (lo + hi) / 2;
    if (bezierAxis(m, x1, x2) < x)
      lo = m;
    else
      hi = m;
  }
  return bezierAxis(m, y1, y2);
}

double spring(double x, std::optional<double> damping, std::optional<double> stiffness) {
  const double tau = 3 * clamp01(x);
  const double omega = std::sqrt(std::max(stiffness.value_or(100), 1.0));
  const double c = std::max(damping.value_or(10), 0.1);
  const double zeta = c / (2 * omega);
  if (std::abs(zeta - 1) < 1e-6) return 1 - std::exp(-omega * tau) * (1 + omega * tau);
  if (zeta > 1) {
    const double s = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - s);
    const double r2 = -omega * (zeta + s);
    return 1 - (r2 * std::exp(r1 * tau) - r1 * std::exp(r2 * tau)) / (r2 - r1);
  }
  const double omegaD = omega * std::sqrt(1 - zeta * zeta);
  return 1 - std::exp(-zeta * omega * tau) *
                 (std::cos(omegaD * tau) + (zeta * omega / omegaD) * std::sin(omegaD * tau));
}

double shape(double x, Easing easing, const std::optional<QList<double>>& bez,
             std::optional<double> overshootBy) {
  x = clamp01(x);
  switch (easing) {
    case Easing::linear:
      return x;
    case Easing::easeIn:
      return x * x * x;
    case Easing::easeOut: {
      const double r = 1 - x;
      return 1 - r * r * r;
    }
    case Easing::easeInOut:
      return easeInOut(x);
    case Easing::spring:
      return spring(x);
    case Easing::bezier:
      if (!bez) return cubicBezier(x, 0.25, 0.1, 0.25, 1.0);
      if (bez->size() != 4) return x;
      return cubicBezier(x, bez->at(0), bez->at(1), bez->at(2), bez->at(3));
    case Easing::expoOut:
      return expoOut(x);
    case Easing::expoIn:
      return expoIn(x);
    case Easing::slam:
      return slam(x);
    case Easing::overshoot:
      return overshoot(x, overshootBy);
    case Easing::whip:
      return whip(x);
  }
  return x;
}

}  // namespace MotionEasing
