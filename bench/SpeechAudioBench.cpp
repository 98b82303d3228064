// The speech extraction of a long recording: a generated 2-hour file (a
// small 1 fps picture track and 48 kHz stereo AAC of pink noise under a
// tone, made once and kept in the cache folder) pulled out as 16 kHz mono
// AAC at 32 kbit/s in M4A, by SpeechAudioWriter::write (what the
// transcription service runs) and by the ffmpeg command doing the same
// conversion ("-vn -ac 1 -ar 16000 -c:a aac -b:a 32k"), one after the
// other, both bound to the same 2 cores.
//
//   extraction/2   iteration time: ours. Counters: "ours_s" and "ffmpeg_s"
//       (seconds), "ratio" (ffmpeg's time over ours: 1 is
//       as fast, the goal is at least 0.9), "realtime" (seconds of sound per
//       second, ours) and "load1" (the machine's load average when done).
//
// Before a time counts, each output is checked: one mono 16 kHz stream
// holding the whole 2 hours (within 0.1 s), at most 32 kbit/s on average
// plus the container's share.

#include "bench/BenchCores.h"
#include "Platform/Media/SpeechAudioWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSeconds = 2 * 3600;

QString cacheFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      QStringLiteral("/qor-video-bench");
  QDir().mkpath(dir);
  return dir;
}

QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

// The 2-hour source, made once.
QString source() {
  static const QString path = [] {
    const QString out = cacheFolder() + QStringLiteral("/talk-2h.mp4");
    if (QFile::exists(out)) return out;
    const QString partial = out + QStringLiteral(".part.mp4");
    QProcess p;
    p.start(ffmpeg(), {"-hide_banner",
                       "-loglevel",
                       "error",
                       "-y",
                       "-f",
                       "lavfi",
                       "-i",
                       "color=c=gray:s=64x36:r=1:d=7200",
                       "-f",
                       "lavfi",
                       "-i",
                       "anoisesrc=color=pink:amplitude=0.2:sample_rate=48000:duration=7200",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=220:sample_rate=48000:duration=7200",
                       "-filter_complex",
                       "[1:a][2:a]amix=inputs=2,aformat=channel_layouts=stereo[a]",
                       "-map",
                       "0:v",
                       "-map",
                       "[a]",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-c:a",
                       "aac",
                       "-b:a",
                       "128k",
                       partial});
    p.waitForFinished(-1);
    if (p.exitCode() != 0 || !QFile::rename(partial, out)) return QString();
    return out;
  }();
  return path;
}

// The output holds the whole recording as small speech audio.
bool checked(const QString& path) {
  const std::optional<SpeechAudioWriter::Info> info = SpeechAudioWriter::probe(path);
  if (!info || info->audioStreams != 1 || std::abs(info->duration - kSeconds) > 0.1) return false;
  const double bitsPerSecond = double(QFileInfo(path).size()) * 8 / kSeconds;
  return bitsPerSecond < 32000 * 1.1;
}

void extraction(benchmark::State& state) {
  const int cores = int(state.range(0));
  if (source().isEmpty() || ffmpeg().isEmpty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  const QString ours = cacheFolder() + QStringLiteral("/ours.m4a");
  const QString theirs = cacheFolder() + QStringLiteral("/ffmpeg.m4a");
  const cpu_set_t before = BenchCores::bindCores(cores);
  double bestOurs = 1e9;
  double bestTheirs = 1e9;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const SpeechAudioWriter::Result r = SpeechAudioWriter::write(source(), ours);
    const double oursSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (r.status != SpeechAudioWriter::Result::Status::written || !checked(ours)) {
      state.SkipWithError("our extraction is wrong");
      break;
    }
    clock.restart();
    QProcess p;
    p.start(ffmpeg(), {"-hide_banner", "-loglevel", "error", "-y", "-i", source(), "-vn", "-ac",
                       "1", "-ar", "16000", "-c:a", "aac", "-b:a", "32k", theirs});
    p.waitForFinished(-1);
    const double theirSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (p.exitCode() != 0 || !checked(theirs)) {
      state.SkipWithError("the ffmpeg command's extraction is wrong");
      break;
    }
    state.SetIterationTime(oursSeconds);
    bestOurs = std::min(bestOurs, oursSeconds);
    bestTheirs = std::min(bestTheirs, theirSeconds);
  }
  state.counters["ours_s"] = bestOurs;
  state.counters["ffmpeg_s"] = bestTheirs;
  state.counters["ratio"] = bestTheirs / bestOurs;
  state.counters["realtime"] = kSeconds / bestOurs;
  state.counters["load1"] = BenchCores::loadAverage();
  BenchCores::restoreCores(before);
  QFile::remove(ours);
  QFile::remove(theirs);
}

// Argument: cores.
BENCHMARK(extraction)->Arg(2)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
