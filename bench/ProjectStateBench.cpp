// Reading, writing and copying a large project document.

#include "Engine/Model/ProjectState.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

namespace {

// 5,000 clips: 2,500 video clips (every other one graded, some with an
// envelope and a transform), 2,000 audio clips and 500 motion clips.
ProjectState largeDocument() {
  ProjectState s;
  s.videoTrackCount = 8;
  s.audioTrackCount = 4;
  for (int i = 0; i < 2500; ++i) {
    VideoClip c;
    c.name = QStringLiteral("Shot %1").arg(i);
    c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/shot %1.mov").arg(i % 200));
    c.sourceStart = i * 0.125;
    c.sourceDuration = 2.5;
    c.timelineStart = i * 2.5;
    c.track = i % 4;
    if (i % 2 == 0) {
      GradeSettings g;
      g.exposure = 0.25;
      g.wheels.midtones = {1, 2, 3};
      c.setPrimaryGrade(g);
    }
    if (i % 5 == 0) c.gain = QList<GainPoint>{{0, 1, "linear"}, {1, 0.5, "sCurve"}};
    if (i % 7 == 0) {
      c.transform = ClipTransform{};
      c.transform->ramp = ClipTransform::Ramp{};
    }
    c.linkID = QUuid::createUuid();
    s.clips.append(c);
  }
  for (int i = 0; i < 2000; ++i) {
    AudioClip a;
    a.name = QStringLiteral("Sound %1").arg(i);
    a.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Music/sound %1.wav").arg(i % 50));
    a.sourceDuration = 2.5;
    a.timelineStart = i * 2.5;
    a.track = i % 4;
    s.audio.append(a);
  }
  for (int i = 0; i < 500; ++i) {
    MotionClip m;
    m.name = QStringLiteral("Title %1").arg(i);
    m.timelineStart = i * 10.0;
    m.track = 5;
    MotionLayer layer;
    layer.text = QStringLiteral("Title %1").arg(i);
    m.spec.layers = {layer};
    s.motions.append(m);
  }
  for (int i = 0; i < 100; ++i) s.markers.append(Marker{QUuid::createUuid(), i * 3.0, "m"});
  return s;
}

void BM_WriteLargeDocument(benchmark::State& state) {
  const ProjectState doc = largeDocument();
  qint64 bytes = 0;
  for (auto _ : state) {
    const QByteArray text = QJsonDocument(*doc.encode()).toJson(QJsonDocument::Compact);
    bytes = text.size();
    benchmark::DoNotOptimize(text.constData());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteLargeDocument)->Unit(benchmark::kMillisecond);

void BM_ReadLargeDocument(benchmark::State& state) {
  const QByteArray text = QJsonDocument(*largeDocument().encode()).toJson(QJsonDocument::Compact);
  for (auto _ : state) {
    const auto doc = ProjectState::decode(QJsonDocument::fromJson(text).object());
    if (!doc) state.SkipWithError("document did not read");
    benchmark::DoNotOptimize(doc->clips.size());
  }
}
BENCHMARK(BM_ReadLargeDocument)->Unit(benchmark::kMillisecond);

// 100 copies of the document, as the undo history keeps them. Lists are
// shared, so this must cost microseconds, not a deep copy per snapshot.
void BM_Copy100Snapshots(benchmark::State& state) {
  const ProjectState doc = largeDocument();
  for (auto _ : state) {
    QList<ProjectState> history;
    history.reserve(100);
    for (int i = 0; i < 100; ++i) history.append(doc);
    benchmark::DoNotOptimize(history.constData());
  }
}
BENCHMARK(BM_Copy100Snapshots)->Unit(benchmark::kMicrosecond);

// One drag step: copy the document and change one clip (detaches only the
// video clip list).
void BM_CopyAndEditOneClip(benchmark::State& state) {
  const ProjectState doc = largeDocument();
  for (auto _ : state) {
    ProjectState copy = doc;
    copy.clips[1234].timelineStart += 0.5;
    benchmark::DoNotOptimize(copy.clips.constData());
  }
}
BENCHMARK(BM_CopyAndEditOneClip)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
