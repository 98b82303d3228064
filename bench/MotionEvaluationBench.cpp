// Evaluating a motion document frame by frame: every animatable property of
// every layer of a 100-layer document, plus counter text and repeat counts,
// at 1,000 times across the clip. One benchmark iteration is one frame; the
// goal is well under 1 ms per frame so evaluation never limits a 60 fps
// preview.

#include "Engine/Model/MotionSpec.h"
#include "Engine/Motion/MotionCounter.h"
#include "Engine/Motion/MotionLayerEvaluation.h"

#include <benchmark/benchmark.h>

namespace {

using Easing = MotionAnimation::Easing;
using Property = MotionAnimation::Property;

constexpr int kLayers = 100;
constexpr int kTimes = 1000;
constexpr double kDuration = 8;

MotionAnimation ramp(Property property, double start, Easing easing) {
  MotionAnimation a;
  a.property = property;
  a.from = 0.2;
  a.to = 1.4;
  a.startSec = start;
  a.endSec = start + 0.8;
  a.easing = easing;
  return a;
}

// Text layers with deliveries, counters and word units, shapes with looping,
// wiggling and bezier ramps, each with entrance and exit ramps.
MotionSpec document() {
  MotionSpec spec;
  spec.durationSeconds = kDuration;
  const Easing easings[] = {Easing::spring,  Easing::bezier, Easing::overshoot,
                            Easing::expoOut, Easing::slam,   Easing::easeInOut};
  for (int i = 0; i < kLayers; ++i) {
    MotionLayer l;
    const double start = (i % 20) * 0.3;
    switch (i % 4) {
      case 0:
        l.kind = MotionLayer::Kind::text;
        l.text = QStringLiteral("Headline %1").arg(i);
        l.delivery = QStringLiteral("punch");
        l.deliveryStartSec = start;
        break;
      case 1:
        l.kind = MotionLayer::Kind::text;
        l.countTo = 125000;
        l.countStartSec = start;
        l.countEndSec = start + 2;
        l.unit = QStringLiteral("word");
        l.unitTimes = QList<double>{start, start + 0.2, start + 0.5};
        break;
      case 2:
        l.kind = MotionLayer::Kind::rect;
        l.repeatCount = 6;
        l.repeatColors = QList<QString>{"#111111", "#222222", "#333333"};
        break;
      default:
        l.kind = MotionLayer::Kind::circle;
        break;
    }
    for (int r = 0; r < 4; ++r) {
      MotionAnimation a = ramp(Property((i + r) % 14), start + r * 0.1, easings[(i + r) % 6]);
      if (a.easing == Easing::bezier) a.bez = QList<double>{0.2, 0.8, 0.2, 1};
      if (r == 1) {
        a.wiggleHz = 8;
        a.wiggleAmount = 0.02;
      }
      if (r == 2) a.loop = a.pingPong = true;
      l.animations.append(a);
    }
    // An exit on opacity.
    MotionAnimation exit = ramp(Property::opacity, kDuration - 1, Easing::easeIn);
    exit.from = 1;
    exit.to = 0;
    l.animations.append(exit);
    spec.layers.append(l);
  }
  return spec;
}

void BM_MotionEvaluateFrame(benchmark::State& state) {
  const MotionSpec spec = document();
  int frame = 0;
  for (auto _ : state) {
    const double t = (frame++ % kTimes) * kDuration / kTimes;
    double sum = 0;
    for (const MotionLayer& layer : spec.layers) {
      for (int p = 0; p < 14; ++p)
        sum += MotionLayerEvaluation::performed(layer, Property(p), t, spec.durationSeconds);
      sum += MotionLayerEvaluation::effectiveRepeatCount(layer);
      if (const auto text = MotionCounter::counterText(layer, t)) sum += text->size();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());  // frames
}
BENCHMARK(BM_MotionEvaluateFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
