// One step of a timeline drag on a 2,000-item document: copy the base
// document and land a 10-item group with an overwrite drop, as the timeline
// does on every pointer move. Must stay well under 4 ms for 60 Hz dragging.

#include "Engine/Edit/EditorOps.h"

#include <benchmark/benchmark.h>

#include <QUrl>

namespace {

// 1,200 video clips on 4 tracks (half of them with a linked sound) and 200
// motion clips: 2,000 items.
ProjectState twoThousandItems() {
  ProjectState s;
  s.videoTrackCount = 6;
  s.audioTrackCount = 4;
  const QUrl url(QStringLiteral("file:///media/footage.mov"));
  for (int i = 0; i < 1200; ++i) {
    VideoClip v;
    v.name = QStringLiteral("clip %1").arg(i);
    v.sourceURL = url;
    v.sourceStart = 1;
    v.sourceDuration = 2;
    v.track = i % 4;
    v.timelineStart = (i / 4) * 2.5;
    if (i % 2 == 0) {
      AudioClip a;
      a.name = v.name;
      a.sourceURL = url;
      a.sourceStart = 1;
      a.sourceDuration = 2;
      a.track = v.track;
      a.timelineStart = v.timelineStart;
      a.linkID = v.linkID = QUuid::createUuid();
      s.audio.append(a);
    }
    s.clips.append(v);
  }
  for (int i = 0; i < 200; ++i) {
    MotionClip m;
    m.name = QStringLiteral("title %1").arg(i);
    m.spec.durationSeconds = 1.5;
    m.track = 4;
    m.timelineStart = i * 3.7;
    s.motions.append(m);
  }
  return s;
}

void BM_DragStepOverwriteTenItems(benchmark::State& bench) {
  const EditorOps::PackOptions pack{.magnetic = bench.range(0) != 0};
  const ProjectState base = twoThousandItems();
  QSet<QUuid> group;  // five linked pairs from the middle of the timeline
  for (int i = 600; i < 610; i += 2) {
    group.insert(base.clips[i].id);
    group.unite(EditorOps::linkedIDs(base.clips[i].id, base));
  }
  double offset = 0;
  for (auto _ : bench) {
    ProjectState live = base;
    offset = offset > 30 ? -30 : offset + 0.37;  // the pointer keeps moving
    const bool landed =
        EditorOps::applyDrop(group, offset, 1, 0, EditorOps::DropMode::overwrite, live, pack);
    benchmark::DoNotOptimize(landed);
    benchmark::DoNotOptimize(live);
  }
  bench.counters["items"] = double(base.clips.size() + base.audio.size() + base.motions.size());
  bench.counters["dragged"] = double(group.size());
}
// Argument: 1 with the magnetic primary track on.
BENCHMARK(BM_DragStepOverwriteTenItems)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
