// The timeline checker's report on a long first track.

#include "Engine/Edit/TimelineLint.h"

#include <benchmark/benchmark.h>

namespace {

// 5,000 clips end to end on track 0 (every 50th leaves a small gap, every
// 40th overlaps its predecessor), each playing one of 2,000 library files;
// every other clip has a linked sound.
ProjectState longFirstTrack() {
  ProjectState s;
  for (int f = 0; f < 2000; ++f) {
    MediaAsset asset;
    asset.name = QStringLiteral("take %1").arg(f);
    asset.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/take %1.mov").arg(f));
    asset.duration = 120;
    asset.hasVideo = true;
    asset.hasAudio = true;
    s.library.append(asset);
  }
  double t = 0;
  for (int i = 0; i < 5000; ++i) {
    VideoClip c;
    c.name = QStringLiteral("Shot %1").arg(i);
    c.sourceURL = s.library[(i * 7) % 2000].url;
    c.sourceStart = 1 + (i % 30);
    c.sourceDuration = 2.5;
    if (i % 50 == 0) t += 0.5;
    if (i % 40 == 0 && i > 0) t -= 0.4;
    c.timelineStart = t;
    t += c.sourceDuration;
    if (i % 2 == 0) {
      AudioClip a;
      a.name = c.name;
      a.sourceURL = c.sourceURL;
      a.sourceStart = c.sourceStart;
      a.sourceDuration = c.sourceDuration;
      a.timelineStart = c.timelineStart;
      a.linkID = QUuid::createUuid();
      c.linkID = a.linkID;
      s.audio.append(a);
    }
    s.clips.append(c);
  }
  return s;
}

void BM_TimelineLintReport(benchmark::State& state) {
  const ProjectState document = longFirstTrack();
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimelineLint::report(document));
  }
}
BENCHMARK(BM_TimelineLintReport)->Unit(benchmark::kMillisecond);

void BM_TimelineLintFingerprints(benchmark::State& state) {
  const QJsonObject report = TimelineLint::report(longFirstTrack());
  for (auto _ : state) {
    benchmark::DoNotOptimize(TimelineLint::fingerprints(report));
  }
}
BENCHMARK(BM_TimelineLintFingerprints)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
