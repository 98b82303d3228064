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

#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"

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

}  // namespace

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
