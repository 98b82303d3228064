// Reading, writing and copying a large motion document: the project store
// reads and writes every motion clip on open and save, and every edit copies
// the document value.

#include "Engine/Model/MotionSpec.h"
#include "Platform/Json.h"

#include <benchmark/benchmark.h>

namespace {

// `groups` scene groups of eight animated text layers each.
MotionSpec largeSpec(int groups) {
  MotionSpec spec;
  spec.durationSeconds = groups * 2.0;
  for (int g = 0; g < groups; ++g) {
    MotionLayer group;
    group.kind = MotionLayer::Kind::group;
    group.name = QStringLiteral("Scene %1").arg(g);
    group.childTimeOffsetSec = g * 2.0;
    group.childDurationSec = 2.0;
    QList<MotionLayer> children;
    for (int i = 0; i < 8; ++i) {
      MotionLayer text;
      text.text = QStringLiteral("Word %1").arg(i);
      text.unit = QStringLiteral("letter");
      text.unitTimes = QList<double>{0, 0.1, 0.2};
      for (int a = 0; a < 3; ++a) {
        MotionAnimation ramp;
        ramp.property = MotionAnimation::Property(a);
        ramp.from = 0;
        ramp.to = 1;
        ramp.startSec = a * 0.2;
        ramp.endSec = a * 0.2 + 0.6;
        text.animations.append(ramp);
      }
      children.append(text);
    }
    group.children = children;
    spec.layers.append(group);
  }
  return spec;
}

void BM_MotionSpecWrite(benchmark::State& state) {
  const MotionSpec spec = largeSpec(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(spec.toJson());
}
BENCHMARK(BM_MotionSpecWrite)->Arg(10)->Arg(100);

void BM_MotionSpecRead(benchmark::State& state) {
  const QJsonObject json = largeSpec(int(state.range(0))).toJson();
  for (auto _ : state) benchmark::DoNotOptimize(MotionSpec::fromJson(JsonReader(json)));
}
BENCHMARK(BM_MotionSpecRead)->Arg(10)->Arg(100);

// A copy with one top-level layer edited: only the edited path detaches.
void BM_MotionSpecCopyAndEditOneLayer(benchmark::State& state) {
  const MotionSpec spec = largeSpec(int(state.range(0)));
  for (auto _ : state) {
    MotionSpec copy = spec;
    copy.layers[0].x = 0.25;
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_MotionSpecCopyAndEditOneLayer)->Arg(10)->Arg(100);

void BM_MotionSpecShiftClock(benchmark::State& state) {
  MotionSpec spec = largeSpec(int(state.range(0)));
  for (auto _ : state) {
    spec.shiftClock(0.5);
    benchmark::DoNotOptimize(spec);
  }
}
BENCHMARK(BM_MotionSpecShiftClock)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
