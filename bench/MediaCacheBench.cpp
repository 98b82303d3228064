// The media library's two caches against the ffmpeg command.
//
//   Peaks/ours        WaveformCache's decode (AudioPeaks::decode) of a
//                     10-minute stereo AAC file: 8 kHz mono float, one peak
//                     per 80 samples; checked to give 60,000 peaks of sound.
//   Peaks/ffmpeg      ffmpeg -ac 1 -ar 8000 -f f32le to /dev/null over the
//                     same file, timed by its own "rtime" (process start
//                     left out); checked to write 600 s of samples.
//                     Counter "sound_x": seconds of sound per second.
//   DiskHit/hour      WaveformCache::peaks of a one-hour file whose peaks
//                     file is on disk, a fresh cache each time (no memory
//                     hit); checked to give 360,000 values. Goal: < 5 ms.
//   Filmstrip/ours    FilmstripCache::frames of a 60 s 4K H.264 clip at
//                     40 px, one tile per half second (120 tiles), a fresh
//                     cache each time; checked for 120 frames of 80 px.
//   Filmstrip/ffmpeg  one ffmpeg pass, fps=2,scale=-2:40, frames to the null
//                     muxer, timed by its "rtime"; checked for 120 frames.
//                     Counter "tiles_per_s".
//
// Both sides run on the cores the process is given (taskset, inherited by
// the child) and leave their decoders' thread counts to FFmpeg, which
// follows the affinity. The sources are made with the ffmpeg command on the
// first run and kept in the temporary folder.
//
//   taskset -c 4,5 build/release/bench/MediaCacheBench

#include "Engine/Library/FilmstripCache.h"
#include "Engine/Playback/WaveformCache.h"
#include "Platform/Media/AudioPeaks.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <optional>

namespace {

QString benchFile(const QString& name, const QStringList& makeArgs) {
  return BenchMedia::madeOnce(name, makeArgs, 1800000);
}

// 10 minutes of a tone whose level swells and falls, stereo AAC.
QString longSound() {
  static const QString file =
      benchFile(QStringLiteral("sound-10min-stereo.m4a"),
                {"-f", "lavfi", "-i",
                 "sine=frequency=330:duration=600,volume='0.2+0.7*abs(sin(t/7))':eval=frame", "-ac",
                 "2", "-c:a", "aac", "-b:a", "160k"});
  return file;
}

// 60 s of 4K at 30 fps, H.264 with B-frames and a keyframe every 2 s.
QString clip4k() {
  static const QString file =
      benchFile(QStringLiteral("clip-60s-4k.mp4"),
                {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=60", "-c:v",
                 "libx264", "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p"});
  return file;
}

struct Run {
  double seconds = 0;
  QString log;
};

// One ffmpeg process with -benchmark; its own rtime.
std::optional<Run> ffmpeg(const QStringList& args) {
  QProcess process;
  process.start(
      QStringLiteral("ffmpeg"),
      QStringList{"-hide_banner", "-nostdin", "-y", "-loglevel", "info", "-benchmark"} + args);
  if (!process.waitForFinished(1800000) || process.exitCode() != 0) return std::nullopt;
  const QString log = QString::fromUtf8(process.readAllStandardError());
  static const QRegularExpression rtime(
      QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
  const auto m = rtime.match(log);
  if (!m.hasMatch()) return std::nullopt;
  return Run{m.captured(1).toDouble(), log};
}

void peaksOurs(benchmark::State& state) {
  const QString file = longSound();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the sound");
  double sound = 0;
  for (auto _ : state) {
    const std::optional<QList<float>> peaks = AudioPeaks::decode(file);
    if (!peaks || std::abs(peaks->size() - 60000) > 60 || (*peaks)[30000] < 0.05f)
      return state.SkipWithError("the peaks are not those of 600 s of sound");
    sound += 600;
  }
  state.counters["sound_x"] = benchmark::Counter(sound, benchmark::Counter::kIsRate);
}

void peaksFfmpeg(benchmark::State& state) {
  const QString file = longSound();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the sound");
  double sound = 0;
  for (auto _ : state) {
    const auto run = ffmpeg({"-i", file, "-ac", "1", "-ar", "8000", "-f", "f32le", "/dev/null"});
    static const QRegularExpression size(QStringLiteral("size=\\s*(\\d+)kB"));
    QRegularExpressionMatch last;
    if (run)
      for (auto it = size.globalMatch(run->log); it.hasNext();) last = it.next();
    // 600 s × 8,000 samples × 4 bytes = 18,750 KiB.
    if (!run || !last.hasMatch() || std::abs(last.captured(1).toInt() - 18750) > 20)
      return state.SkipWithError("ffmpeg did not write 600 s of samples");
    state.SetIterationTime(run->seconds);
    sound += 600;
  }
  state.counters["sound_x"] = benchmark::Counter(sound, benchmark::Counter::kIsRate);
}

void diskHitHour(benchmark::State& state) {
  QTemporaryDir dir;
  const QString media = dir.path() + QStringLiteral("/hour.m4a");
  QFile(media).open(QIODevice::WriteOnly);
  const QString folder = dir.path() + QStringLiteral("/waveforms");
  QDir().mkpath(folder);
  WaveformCache::Options options{folder, {}, {}};
  options.yield.busy = [] { return false; };
  {
    WaveformCache cache(options);
    QByteArray bytes(360000 * 4, Qt::Uninitialized);
    for (int i = 0; i < 360000; ++i)
      qToLittleEndian<quint32>(std::bit_cast<quint32>(float(i % 100) / 100), bytes.data() + 4 * i);
    QFile out(cache.peaksFile(media));
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
      return state.SkipWithError("could not write the peaks file");
  }
  for (auto _ : state) {
    // A fresh cache each time (nothing in memory); making and ending it
    // starts and joins its decode thread, which a disk hit in the running
    // app never pays, so only the ask is timed.
    state.PauseTiming();
    auto cache = std::make_unique<WaveformCache>(options);
    state.ResumeTiming();
    const auto peaks = QCoro::waitFor(cache->peaks(QUrl::fromLocalFile(media)));
    state.PauseTiming();
    const bool whole = peaks && peaks->size() == 360000 && (*peaks)[99] == 0.99f;
    cache.reset();
    state.ResumeTiming();
    if (!whole) return state.SkipWithError("the hour's peaks did not come back");
  }
}

void filmstripOurs(benchmark::State& state) {
  const QString file = clip4k();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the clip");
  QList<double> times;
  for (int i = 0; i < 120; ++i) times.append(i * 0.5);
  int64_t tiles = 0;
  for (auto _ : state) {
    FilmstripCache::Options options;
    options.yield.busy = [] { return false; };
    FilmstripCache cache(options);
    const auto frames = QCoro::waitFor(cache.frames(QUrl::fromLocalFile(file), times, 40));
    for (const auto& frame : frames)
      if (!frame || frame->height() != 80) return state.SkipWithError("a tile is missing");
    tiles += frames.size();
  }
  state.counters["tiles_per_s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

void filmstripFfmpeg(benchmark::State& state) {
  const QString file = clip4k();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the clip");
  int64_t tiles = 0;
  for (auto _ : state) {
    const auto run = ffmpeg({"-i", file, "-vf", "fps=2,scale=-2:40", "-f", "null", "-"});
    static const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    int frames = 0;
    if (run)
      for (auto it = frame.globalMatch(run->log); it.hasNext();)
        frames = it.next().captured(1).toInt();
    if (!run || frames != 120) return state.SkipWithError("ffmpeg did not give 120 tiles");
    state.SetIterationTime(run->seconds);
    tiles += frames;
  }
  state.counters["tiles_per_s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(peaksOurs)
    ->Name("Peaks/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(peaksFfmpeg)
    ->Name("Peaks/ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(diskHitHour)->Name("DiskHit/hour")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(filmstripOurs)
    ->Name("Filmstrip/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(filmstripFfmpeg)
    ->Name("Filmstrip/ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

int main(int argc, char** argv) { return OffscreenMain::run<QCoreApplication>(argc, argv); }
