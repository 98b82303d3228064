// The project snapshot of a 2,000-item project: the time to build it and the
// size of its JSON text (counter "jsonBytes"), in the automatic form (the
// summary, as the project is big) and with "detail": "full".

#include "Agent/Executor/ProjectSnapshot.h"

#include <benchmark/benchmark.h>

#include <QJsonDocument>

namespace {

// 2,000 timeline items on a 300-asset library: 1,200 video clips (every
// other one graded, every third with a second effect, some with an envelope,
// a transform or a link), 600 audio clips and 200 motion clips of text, plus
// 50 markers and 100 transitions.
ProjectState twoThousandItems() {
  ProjectState s;
  s.videoTrackCount = 4;
  s.audioTrackCount = 4;
  for (int i = 0; i < 300; ++i) {
    MediaAsset a;
    a.name = QStringLiteral("shot %1").arg(i);
    a.url = QUrl::fromLocalFile(QStringLiteral("/home/me/Videos/shot %1.mov").arg(i));
    a.duration = 30;
    a.width = 3840;
    a.height = 2160;
    a.fps = 25;
    s.library.append(a);
  }
  for (int i = 0; i < 1200; ++i) {
    VideoClip c;
    c.name = QStringLiteral("shot %1").arg(i % 300);
    c.sourceURL = s.library[i % 300].url;
    c.sourceStart = i * 0.125;
    c.sourceDuration = 2.5;
    c.timelineStart = (i / 3) * 2.5;
    c.track = i % 3;
    if (i % 2 == 0) {
      GradeSettings g;
      g.exposure = 0.25;
      g.wheels.shadows = {10, -5, 0};
      c.setPrimaryGrade(g);
    }
    if (i % 3 == 0) c.effects.append(ClipEffect::make(ClipEffect::Kind::vignette));
    if (i % 5 == 0) c.gain = QList<GainPoint>{{0, 1, "linear"}, {1, 0.5, "linear"}};
    if (i % 7 == 0) {
      c.transform = ClipTransform{};
      c.transform->scale = 1.2;
    }
    if (i % 2 == 1) c.linkID = QUuid::createUuid();
    s.clips.append(c);
  }
  for (int i = 0; i < 600; ++i) {
    AudioClip a;
    a.name = QStringLiteral("sound %1").arg(i);
    a.sourceURL = QUrl::fromLocalFile(QStringLiteral("/home/me/Music/sound %1.wav").arg(i % 50));
    a.sourceDuration = 2.5;
    a.timelineStart = i * 2.5;
    a.track = i % 4;
    if (i % 4 == 0) a.gain = QList<GainPoint>{{0, 1, "linear"}, {2, 0.3, "linear"}};
    s.audio.append(a);
  }
  for (int i = 0; i < 200; ++i) {
    MotionClip m;
    m.name = QStringLiteral("title %1").arg(i);
    m.prompt = QStringLiteral("lower third for speaker %1").arg(i);
    m.timelineStart = i * 5.0;
    m.track = 3;
    MotionLayer layer;
    layer.text = QStringLiteral("Speaker %1").arg(i);
    layer.shadowColorHex = QStringLiteral("#000000");
    m.spec.layers = {layer};
    s.motions.append(m);
  }
  for (int i = 0; i < 50; ++i) s.markers.append(Marker{QUuid::createUuid(), i * 20.0, "beat"});
  for (int i = 0; i < 100; ++i)
    s.transitions.append(Transition{QUuid::createUuid(), 0, i * 7.5, 0.5});
  return s;
}

void snapshot(benchmark::State& bench, std::optional<QString> detail) {
  const ProjectState document = twoThousandItems();
  const SnapshotSources sources;
  qint64 bytes = 0;
  for (auto _ : bench) {
    const QJsonObject o = ProjectSnapshot::build(document, sources, detail);
    benchmark::DoNotOptimize(o);
    bench.PauseTiming();
    bytes = QJsonDocument(o).toJson(QJsonDocument::Compact).size();
    bench.ResumeTiming();
  }
  bench.counters["jsonBytes"] = static_cast<double>(bytes);
}

// Building the dictionary and writing it as the tool result's JSON text.
void snapshotAndText(benchmark::State& bench, std::optional<QString> detail) {
  const ProjectState document = twoThousandItems();
  const SnapshotSources sources;
  qint64 bytes = 0;
  for (auto _ : bench) {
    const QByteArray text = QJsonDocument(ProjectSnapshot::build(document, sources, detail))
                                .toJson(QJsonDocument::Compact);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  bench.counters["jsonBytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(snapshot, automatic, std::nullopt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snapshot, full, QStringLiteral("full"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snapshotAndText, automatic, std::nullopt)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(snapshotAndText, full, QStringLiteral("full"))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
