// Still-frame time on a long-group 1080p HEVC clip: open, seek, decode to
// the picture, convert it to a 320×180 thumbnail, as StillFrame does.
//
// The clip (8 s at 25 fps, one keyframe) is made with the ffmpeg command on
// the first run and kept in the temporary folder. Each benchmark names the
// decoder threading it forces:
//   TwoSliceThreads  the reader's former fixed choice
//   Automatic        the still path's choice (slice threads near the
//                    keyframe, frame threads for a long run)
//   SliceThreads / FrameThreads  one kind, a thread per core
//   SliceThreadCount/N  N slice threads
// "Mid" asks for 4.0 s (100 pictures after the keyframe), "Near" for
// 0.08 s (the third picture), where frame threads only add latency.
// "After/N" asks for picture N with each kind of threads: where the two
// cross is where the still path should change from slices to frames.
//
// Runs of exact stills, as an export asks them (36 slots of 1/12 s from
// 0.5 s on, at the clip's full size): "ExactRun_Reader" from one exact-mode
// ThumbnailReader (the path VideoFrameCache::exactFrame takes),
// "ExactRun_FreshStills" with a fresh StillFrame read for each (the path it
// took before); the reader's pictures are checked against the fresh reads
// before the time counts. "Convert/N" is the conversion of one 1080p
// picture to RGBA at full size with N swscale threads.

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/StillFrame.h"
#include "Platform/Media/ThumbnailReader.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

QString longGopClip() {
  static const QString path = [] {
    const QString file =
        QDir::tempPath() + QStringLiteral("/qor-bench/hevc-1080p-one-keyframe.mp4");
    if (QFileInfo(file).size() > 0) return file;
    QDir().mkpath(QFileInfo(file).path());
    const QString partial = file + QStringLiteral(".part.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1920x1080:rate=25:duration=8", "-c:v", "libx265", "-preset",
                  "ultrafast", "-pix_fmt", "yuv420p", "-x265-params",
                  "keyint=1000:min-keyint=1000:scenecut=0:bframes=3:log-level=error", partial});
    if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return QString();
    return QFile::rename(partial, file) ? file : QString();
  }();
  return path;
}

void still(benchmark::State& state, double seconds, DecodeThreads threads, int threadCount) {
  const QString file = longGopClip();
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  for (auto _ : state) {
    auto opened = FormatContext::open(file, {});
    if (!opened) {
      state.SkipWithError("could not open the clip");
      return;
    }
    FormatContext& fc = opened.value();
    auto picture = decodeNearest(fc, fc.pictureStream(), seconds, threads, threadCount);
    if (!picture) {
      state.SkipWithError("no picture");
      return;
    }
    benchmark::DoNotOptimize(frameToImage(picture.value().get(), QSize(320, 180)));
  }
}

void Mid_TwoSliceThreads(benchmark::State& s) { still(s, 4.0, DecodeThreads::Slice, 2); }
void Mid_Automatic(benchmark::State& s) { still(s, 4.0, DecodeThreads::Automatic, 0); }
void Mid_SliceThreads(benchmark::State& s) { still(s, 4.0, DecodeThreads::Slice, 0); }
void Mid_FrameThreads(benchmark::State& s) { still(s, 4.0, DecodeThreads::Frame, 0); }
void Near_TwoSliceThreads(benchmark::State& s) { still(s, 0.08, DecodeThreads::Slice, 2); }
void Near_Automatic(benchmark::State& s) { still(s, 0.08, DecodeThreads::Automatic, 0); }
void Near_FrameThreads(benchmark::State& s) { still(s, 0.08, DecodeThreads::Frame, 0); }
void Near_SliceThreadCount(benchmark::State& s) {
  still(s, 0.08, DecodeThreads::Slice, int(s.range(0)));
}
void After_SliceThreads(benchmark::State& s) {
  still(s, s.range(0) / 25.0, DecodeThreads::Slice, 0);
}
void After_FrameThreads(benchmark::State& s) {
  still(s, s.range(0) / 25.0, DecodeThreads::Frame, 0);
}

constexpr int kRunSlots = 36;
double runTime(int i) { return 0.5 + i / 12.0; }

MediaResult<ThumbnailReader> exactReader(const QString& file) {
  ThumbnailReader::Options options;
  options.exact = true;
  return ThumbnailReader::open(file, options);
}

void ExactRun_Reader(benchmark::State& state) {
  const QString file = longGopClip();
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  {
    auto reader = exactReader(file);
    for (int i : {0, 1, kRunSlots - 1}) {
      auto exact = reader ? reader.value().frame(runTime(i), 0, QSize()) : reader.error();
      auto fresh = StillFrame::frame(file, runTime(i), QSize());
      if (!exact || !fresh || exact.value() != fresh.value()) {
        state.SkipWithError("the reader's picture differs from a fresh read");
        return;
      }
    }
  }
  for (auto _ : state) {
    auto reader = exactReader(file);
    if (!reader) {
      state.SkipWithError("could not open the clip");
      return;
    }
    for (int i = 0; i < kRunSlots; ++i)
      benchmark::DoNotOptimize(reader.value().frame(runTime(i), 0, QSize()));
  }
  state.SetItemsProcessed(state.iterations() * kRunSlots);
}

void ExactRun_FreshStills(benchmark::State& state) {
  const QString file = longGopClip();
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  for (auto _ : state)
    for (int i = 0; i < kRunSlots; ++i) {
      auto fresh = StillFrame::frame(file, runTime(i), QSize());
      if (!fresh) {
        state.SkipWithError("no picture");
        return;
      }
      benchmark::DoNotOptimize(fresh);
    }
  state.SetItemsProcessed(state.iterations() * kRunSlots);
}

void Convert(benchmark::State& state) {
  const QString file = longGopClip();
  auto opened = FormatContext::open(file, {});
  if (file.isEmpty() || !opened) {
    state.SkipWithError("could not open the clip");
    return;
  }
  FormatContext& fc = opened.value();
  auto picture = decodeNearest(fc, fc.pictureStream(), 0.0);
  if (!picture) {
    state.SkipWithError("no picture");
    return;
  }
  const QImage reference = frameToImage(picture.value().get(), {});
  FrameConverter converter(int(state.range(0)));
  if (converter.toImage(picture.value().get(), {}) != reference) {
    state.SkipWithError("the threaded conversion differs");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(converter.toImage(picture.value().get(), {}));
}

}  // namespace

BENCHMARK(ExactRun_Reader)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExactRun_FreshStills)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Convert)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Real time: the decoder's own threads do the work.
BENCHMARK(Mid_TwoSliceThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mid_Automatic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mid_SliceThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Mid_FrameThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Near_TwoSliceThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Near_Automatic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Near_FrameThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Near_SliceThreadCount)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(After_SliceThreads)
    ->Arg(6)
    ->Arg(12)
    ->Arg(24)
    ->Arg(48)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(After_FrameThreads)
    ->Arg(6)
    ->Arg(12)
    ->Arg(24)
    ->Arg(48)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
