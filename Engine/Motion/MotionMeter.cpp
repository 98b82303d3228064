#include "Engine/Motion/MotionMeter.h"

#include "Engine/Motion/MotionLintEstimates.h"
#include "Engine/Motion/MotionRamps.h"
#include "Engine/Motion/MotionSignaturePlan.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using Property = MotionAnimation::Property;

constexpr double kShortestDocument = 0.2;  // seconds
constexpr double kDifference = 0.0001;
// More frames than any document can mean; keeps the frame count a valid integer.
constexpr double kMostFrames = 1e15;

double roundedTo(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

// Every signature of one frame, laid end to end; `ends[i]` is where
// signature i stops.
struct Frame {
  std::vector<double> values;
  std::vector<size_t> ends;

  void clear() {
    values.clear();
    ends.clear();
  }
  size_t count() const { return ends.size(); }
  size_t begin(size_t i) const { return i == 0 ? 0 : ends[i - 1]; }
};

void sample(const MotionSpec& spec, const std::vector<MotionSignaturePlan::Plan>& visible, double t,
            double D, Frame& frame) {
  frame.clear();
  for (const MotionSignaturePlan::Plan& layer : visible) {
    MotionSignaturePlan::append(layer, t, D, frame.values);
    frame.ends.push_back(frame.values.size());
  }
  if (spec.camera) {
    const MotionCamera& c = *spec.camera;
    frame.values.push_back(MotionRamps::chain(c.animations, Property::x, c.x, t));
    frame.values.push_back(MotionRamps::chain(c.animations, Property::y, c.y, t));
    frame.values.push_back(
        std::max(MotionRamps::chain(c.animations, Property::scale, c.scale, t), 0.01));
    frame.values.push_back(MotionRamps::chain(c.animations, Property::rotation, c.rotationDeg, t));
    frame.ends.push_back(frame.values.size());
  }
}

// Signatures compared over the shorter of the two.
bool differs(const Frame& a, size_t i, const Frame& b, size_t j) {
  const size_t ab = a.begin(i), bb = b.begin(j);
  const size_t n = std::min(a.ends[i] - ab, b.ends[j] - bb);
  for (size_t k = 0; k < n; ++k)
    if (std::abs(a.values[ab + k] - b.values[bb + k]) > kDifference) return true;
  return false;
}

// `k` times spread evenly over a…b, each in the middle of its share.
void spread(int k, double a, double b, QList<double>& out) {
  for (int j = 0; j < k; ++j) out.append(a + (j + 0.5) * (b - a) / k);
}

}  // namespace

MotionMeter MotionMeter::measure(const MotionSpec& spec, const QSizeF& canvas, double fps) {
  const double D = std::max(spec.durationSeconds, kShortestDocument);
  const double frames = std::round(D * fps);
  const qint64 N = frames >= 3 ? qint64(std::min(frames, kMostFrames)) : 2;
  std::vector<MotionSignaturePlan::Plan> visible;
  for (const MotionLayer& layer : spec.layers)
    if (!layer.isMaskSource) visible.push_back(MotionSignaturePlan::prepare(layer));

  MotionMeter meter;
  Frame previous, current;
  sample(spec, visible, 0, D, previous);
  qint64 dead = 0, run = 0, longest = 0;
  for (qint64 k = 1; k <= N; ++k) {
    sample(spec, visible, std::min(double(k) / fps, D), D, current);
    int moving = 0;
    const size_t pairs = std::min(current.count(), previous.count());
    for (size_t i = 0; i < pairs; ++i)
      if (differs(current, i, previous, i)) ++moving;
    meter.peakElementsInFlight = std::max(meter.peakElementsInFlight, moving);
    if (moving == 0) {
      ++dead;
      longest = std::max(longest, ++run);
    } else {
      run = 0;
    }
    std::swap(previous, current);
  }
  meter.deadPercent = double(dead) / double(N) * 100;
  meter.longestStillSeconds = double(longest) / fps;
  meter.lintIssues = MotionLint::check(spec, canvas, fps);
  return meter;
}

QJsonObject MotionMeter::dictionary() const {
  QJsonArray issues;
  for (const MotionIssue& issue : lintIssues) issues.append(issue.toJson());
  return QJsonObject{
      {QStringLiteral("deadPercent"), roundedTo(deadPercent, 1)},
      {QStringLiteral("longestStillSeconds"), roundedTo(longestStillSeconds, 2)},
      {QStringLiteral("peakElementsInFlight"), peakElementsInFlight},
      {QStringLiteral("lintIssues"), issues},
  };
}

QList<double> MotionMeter::sampleTimes(const MotionSpec& spec, int count, double fps) {
  const int m = std::max(count, 4);
  const double D = std::max(spec.durationSeconds, kShortestDocument);
  const double lastUsable = std::max(D - 1 / std::max(fps, 1.0), 0.0);

  double arrival = 0;
  for (const MotionLayer& layer : spec.layers) {
    if (layer.isMaskSource) continue;
    if (const std::optional<double> end = MotionLint::arrivalEnd(layer, D))
      arrival = std::max(arrival, *end);
  }
  const double settle = std::min(std::max(0.3 * D, arrival), 0.5 * D);
  const double tail = std::max(0.8 * D, settle);

  QList<double> times;
  spread(m / 2, 0, settle, times);
  spread(m - m / 4 - m / 2, settle, tail, times);
  spread(m / 4, tail, D, times);

  QList<double> kept;
  std::set<double> frames;
  for (double t : times) {
    t = std::clamp(t, 0.0, lastUsable);
    if (frames.insert(std::round(t * fps)).second) kept.append(t);
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}
