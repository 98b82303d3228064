// Mixing speed of the audio render engine: a 10-minute timeline of 100
// clips (a video lane with its clips' sound and two audio lanes; fades, gain
// envelopes, and one clip in five at 1.5× speed through the pitch-keeping
// stretcher) built by the composition builder and rendered in 4096-frame
// buffers from start to end. The "realtime" counter is seconds of
// programme per second of wall time; the target is above 50 on 2 cores
// (run under `taskset -c 0,1`).
//
// The 12 s source clips (AAC sound with a small H.264 picture) are made with
// the ffmpeg command on the first run and kept in the temporary folder.

#include "Engine/Composition/CompositionBuilder.h"
#include "Platform/Media/AudioRender.h"
#include "support/BenchMedia.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

QString source(const QString& name, const QStringList& args) {
  return BenchMedia::madeOnce(name, args);
}

ProjectState timeline(const QString& movie, const QString& music) {
  ProjectState state;
  for (int i = 0; i < 100; ++i) {
    const double at = (i / 3) * 18.0 + (i % 3) * 0.5;  // 34 slots of 18 s ≈ 10 min
    if (i % 3 == 0) {
      VideoClip v;
      v.sourceURL = QUrl::fromLocalFile(movie);
      v.timelineStart = at;
      v.sourceDuration = 12;
      v.speed = i % 5 == 0 ? 1.5 : 1.0;
      v.fadeIn = 0.5;
      v.fadeOut = 1;
      state.clips.append(v);
    } else {
      AudioClip a;
      a.sourceURL = QUrl::fromLocalFile(music);
      a.timelineStart = at;
      a.sourceDuration = 12;
      a.track = i % 3 - 1;
      a.gainDb = -3;
      a.gain = QList<GainPoint>{{0, 0.2, "sCurve"}, {4, 1.0, "linear"}, {10, 0.6, "hold"}, {12, 0}};
      state.audio.append(a);
    }
  }
  return state;
}

void BM_MixTenMinutes(benchmark::State& state) {
  qputenv("XDG_DATA_HOME", (QDir::tempPath() + "/qor-bench/data").toUtf8());
  const QString movie = source(
      "mix-clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=5:duration=12", "-f", "lavfi",
                       "-i", "sine=frequency=440:sample_rate=48000:duration=12", "-c:v", "libx264",
                       "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest"});
  const QString music = source(
      "mix-music.m4a", {"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=12",
                        "-ac", "2", "-c:a", "aac"});
  if (movie.isEmpty() || music.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  const ProjectState doc = timeline(movie, music);
  const auto built = CompositionBuilder::buildNow(doc, {false, false});
  double programme = 0, wall = 0;
  std::vector<float> buffer(4096 * 2);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    AudioRenderer renderer(built.composition, built.audioMix);
    const int64_t length = renderer.lengthInSamples();
    for (int64_t at = 0; at < length; at += 4096) {
      renderer.render(at, int(std::min<int64_t>(4096, length - at)), buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    programme += double(length) / kWorkingSampleRate;
  }
  state.counters["programme_s"] = programme / double(state.iterations());
  state.counters["realtime"] = wall > 0 ? programme / wall : 0;
}

}  // namespace

BENCHMARK(BM_MixTenMinutes)->Unit(benchmark::kSecond)->Iterations(2);

BENCHMARK_MAIN();
