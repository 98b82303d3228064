// Judging an agent-written motion document after every edit: the lint, and
// the meter (every frame's signatures plus the lint), of a 100-layer, 6 s
// document on a 1920 x 1080 canvas at 30 fps. The goal is under 5 ms for
// lint and meter together, so the agent can call them after each motion
// edit.

#include "Engine/Motion/MotionLint.h"
#include "Engine/Motion/MotionMeter.h"

#include <benchmark/benchmark.h>

namespace {

using Easing = MotionAnimation::Easing;
using Kind = MotionLayer::Kind;
using Property = MotionAnimation::Property;

constexpr int kLayers = 100;
constexpr double kDuration = 6;
const QSizeF kCanvas(1920, 1080);

MotionAnimation ramp(Property property, double from, double to, double start, double end,
                     Easing easing) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.startSec = start;
  a.endSec = end;
  a.easing = easing;
  return a;
}

MotionAnimation looping(MotionAnimation a) {
  a.loop = true;
  a.pingPong = true;
  return a;
}

// Every layer arrives (staggered by a frame or two), breathes and leaves;
// a fifth are text with word units, deliveries or letter staggers, others
// shapes, images, a web layer and scene groups of three children, a few
// with springs, loops and wiggles.
MotionSpec document() {
  MotionSpec spec;
  spec.durationSeconds = kDuration;
  spec.camera = MotionCamera{};
  spec.camera->animations = {ramp(Property::scale, 1, 1.04, 0, 2, Easing::easeInOut)};
  for (int i = 0; i < kLayers; ++i) {
    MotionLayer l;
    const double start = (i % 40) * 0.05;
    l.x = 0.1 + 0.08 * (i % 10);
    l.y = 0.1 + 0.08 * ((i / 10) % 10);
    l.sizeRel = 0.06;
    switch (i % 8) {
      case 0:
        l.kind = Kind::text;
        l.text = QStringLiteral("Launch day %1 is here").arg(i);
        l.unit = QStringLiteral("word");
        l.unitStartSec = start;
        break;
      case 1:
        l.kind = Kind::text;
        l.text = QStringLiteral("Now");
        l.delivery = QStringLiteral("punch");
        l.deliveryStartSec = start;
        break;
      case 2:
        l.kind = Kind::text;
        l.text = QStringLiteral("Letters %1").arg(i);
        l.letterStaggerSec = 0.03;
        l.letterStartSec = start;
        break;
      case 3:
        l.kind = Kind::text;
        l.countTo = 125000;
        l.countStartSec = start;
        l.countEndSec = start + 1.5;
        break;
      case 4:
        l.kind = Kind::rect;
        l.widthRel = 0.2;
        l.heightRel = 0.01;
        l.animations.append(ramp(Property::width, 0, 1, start, start + 0.5, Easing::expoOut));
        break;
      case 5:
        l.kind = Kind::circle;
        l.animations.append(ramp(Property::scale, 0.5, 1, start, start + 0.6, Easing::spring));
        break;
      case 6:
        l.kind = i == 6 ? Kind::web : Kind::image;
        l.html = QStringLiteral("<body><p data-qor-text=\"Title\">Hi</p></body>");
        l.animations.append(looping(ramp(Property::rotation, -2, 2, 0, 2, Easing::easeInOut)));
        break;
      default: {
        l.kind = Kind::group;
        l.childTimeOffsetSec = start;
        l.childDurationSec = 3;
        QList<MotionLayer> children;
        for (int c = 0; c < 3; ++c) {
          MotionLayer child;
          child.kind = c == 0 ? Kind::text : Kind::rect;
          child.text = QStringLiteral("Scene %1").arg(i);
          child.animations = {
              ramp(Property::opacity, 0, 1, c * 0.1, c * 0.1 + 0.5, Easing::expoOut),
              ramp(Property::y, 0.55, 0.5, c * 0.1, c * 0.1 + 0.7, Easing::overshoot)};
          child.animations[1].wiggleHz = 2;
          child.animations[1].wiggleAmount = 0.005;
          children.append(child);
        }
        l.children = children;
        break;
      }
    }
    l.animations.append(ramp(Property::opacity, 0, 1, start, start + 0.5, Easing::expoOut));
    l.animations.append(ramp(Property::opacity, 1, 0, kDuration - 0.4, kDuration, Easing::expoIn));
    spec.layers.append(l);
  }
  return spec;
}

void BM_MotionLint(benchmark::State& state) {
  const MotionSpec spec = document();
  for (auto _ : state) benchmark::DoNotOptimize(MotionLint::check(spec, kCanvas, 30));
}
BENCHMARK(BM_MotionLint)->Unit(benchmark::kMillisecond);

// The meter runs the lint too: this is the figure for lint and meter.
void BM_MotionMeter(benchmark::State& state) {
  const MotionSpec spec = document();
  for (auto _ : state) benchmark::DoNotOptimize(MotionMeter::measure(spec, kCanvas, 30));
}
BENCHMARK(BM_MotionMeter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
