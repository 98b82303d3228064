// How a tracked element arrived: its progress from the first key's state
// (0) to the settled box (1), where that progress settled, which of four
// easing curves it follows, and which movement it was.

#include "Engine/Recreation/MotionTraceSteps.h"

#include <cmath>

namespace ReferenceMotionTrace {

namespace {

struct Easing {
  const char* name;
  double (*curve)(double u);
};

const Easing kEasings[] = {
    {"linear", [](double u) { return u; }},
    {"ease-out", [](double u) { return 1 - std::pow(1 - u, 3); }},
    {"ease-in", [](double u) { return u * u * u; }},
    {"ease-in-out",
     [](double u) { return u < 0.5 ? 4 * u * u * u : 1 - std::pow(2 - 2 * u, 3) / 2; }},
};

double r3(double v) { return QorPixels::roundTo(v, 3); }

}  // namespace

std::optional<Entrance> entrance(const QList<Key>& keys, const QorPixels::Box& settled, double) {
  if (keys.size() < 3) return std::nullopt;
  const Key& k0 = keys.first();
  const double c0x = k0.x + k0.w / 2, c0y = k0.y + k0.h / 2;
  const double a0 = k0.a, area0 = k0.w * k0.h;
  const double csx = settled.x + settled.w / 2, csy = settled.y + settled.h / 2;
  const double areaS = settled.w * settled.h;
  const double dx = csx - c0x, dy = csy - c0y;
  const double D = std::sqrt(dx * dx + dy * dy);
  const bool scaled = 1.6 * area0 < areaS || 1.6 * areaS < area0;
  if (!(D > 0.01) && !scaled && !(a0 < 0.6)) return std::nullopt;

  // Progress of key k by the first rule that applies. An element that
  // shrinks into its settled box runs from 0 at its first area to 1 at the
  // settled area, mirroring growth, so shrinks settle and are eased alike.
  const auto progress = [&](const Key& k) {
    if (D > 0.01) return ((k.x + k.w / 2 - c0x) * dx + (k.y + k.h / 2 - c0y) * dy) / (D * D);
    if (scaled) return (k.w * k.h - area0) / (areaS - area0);
    return (k.a - a0) / std::max(1 - a0, 0.000001);
  };
  QList<std::pair<double, double>> pairs;
  for (const Key& k : keys) pairs.append({k.t - k0.t, progress(k)});

  qsizetype settle = pairs.size() - 1;
  for (qsizetype i = 0; i < pairs.size(); ++i) {
    if (pairs[i].second < 0.96) continue;
    bool holds = true;
    for (qsizetype j = i; j < pairs.size() && holds; ++j)
      holds = std::abs(pairs[j].second - 1) < 0.12;
    if (holds) {
      settle = i;
      break;
    }
  }
  const double T = std::max(pairs[settle].first, 1.0 / 30);
  double peak = pairs.first().second;
  for (const auto& p : pairs) peak = std::max(peak, p.second);

  QString easing;
  double best = 0;
  for (const Easing& e : kEasings) {
    double error = 0;
    for (qsizetype i = 0; i <= settle; ++i) {
      const double d = std::min(pairs[i].second, 1.05) - e.curve(std::min(pairs[i].first / T, 1.0));
      error += d * d;
    }
    if (easing.isEmpty() || error < best) {
      easing = QString::fromLatin1(e.name);
      best = error;
    }
  }
  if (peak > 1.04) easing = QStringLiteral("overshoot");

  QString motion;
  if (D > 0.01) {
    if (std::abs(dy) >= std::abs(dx))
      motion = dy < 0 ? QStringLiteral("rise") : QStringLiteral("drop");
    else
      motion = dx > 0 ? QStringLiteral("slide-from-left") : QStringLiteral("slide-from-right");
  } else if (areaS > 1.6 * area0) {
    motion = easing == u"overshoot" ? QStringLiteral("pop") : QStringLiteral("grow");
  } else if (area0 > 1.6 * areaS) {
    motion = QStringLiteral("shrink");
  } else {
    motion = QStringLiteral("fade");
  }
  return Entrance{r3(k0.t), r3(T), motion, easing, r3(D), r3(std::max(peak - 1, 0.0))};
}

}  // namespace ReferenceMotionTrace
