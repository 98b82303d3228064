// Snap candidates of a document with 500 music clips, the work a clip drag
// does once when it starts.

#include "Engine/Edit/EditorOpsSnap.h"

#include <benchmark/benchmark.h>

namespace {

// 500 music clips of 30 s on four audio tracks over 50 songs with tempos
// 90...139 bpm, 500 video clips, 100 markers and a 200-file library.
ProjectState musicDocument() {
  ProjectState s;
  s.audioTrackCount = 4;
  for (int i = 0; i < 200; ++i) {
    MediaAsset asset;
    asset.name = QStringLiteral("file %1").arg(i);
    asset.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Music/song %1.wav").arg(i));
    if (i < 50) {
      asset.bpm = 90 + i;
      asset.firstDownbeatSec = 0.1 * (i % 7);
    }
    s.library.append(asset);
  }
  for (int i = 0; i < 500; ++i) {
    AudioClip a;
    a.name = QStringLiteral("music %1").arg(i);
    a.sourceURL = s.library[i % 50].url;
    a.sourceStart = 5 + (i % 11);
    a.sourceDuration = 30;
    a.timelineStart = (i / 4) * 30.0;
    a.track = i % 4;
    s.audio.append(a);

    VideoClip v;
    v.name = QStringLiteral("shot %1").arg(i);
    v.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/shot %1.mov").arg(i));
    v.sourceDuration = 7.5;
    v.timelineStart = i * 7.5;
    v.track = i % 2;
    s.clips.append(v);
  }
  for (int i = 0; i < 100; ++i) {
    Marker m;
    m.time = i * 37.0;
    s.markers.append(m);
  }
  return s;
}

void BM_SnapCandidates500MusicClips(benchmark::State& state) {
  const ProjectState doc = musicDocument();
  const QSet<QUuid> dragged{doc.clips[10].id, doc.audio[10].id};
  qsizetype count = 0;
  for (auto _ : state) {
    const QList<double> candidates = EditorOps::snapCandidates(doc, 120, dragged);
    count = candidates.size();
    benchmark::DoNotOptimize(candidates.constData());
  }
  state.counters["candidates"] = static_cast<double>(count);
}
BENCHMARK(BM_SnapCandidates500MusicClips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
