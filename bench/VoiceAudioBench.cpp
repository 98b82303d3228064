// The voice tools' sound files on users' sizes, each beside the ffmpeg
// command doing the same work, one after the other in the same run, bound
// to the same 2 cores:
//
//   excerpt/2   120 s from 60 s of a generated 4K H.264 recording (3 min,
//       10 fps, 48 kHz stereo AAC) cut to 48 kHz stereo AAC at 128 kbit/s
//       in M4A: AudioRangeWriter::excerpt (what exportAudioRange runs)
//       against "ffmpeg -ss 60 -t 120 -i … -vn -c:a aac -b:a 128k".
//   blend/2     a 10-minute blend, 0.35 · recording + 0.65 · clean voice:
//       AudioRangeWriter::blend (what a strength of the enhance card
//       renders) against ffmpeg's "volume" and "amix=normalize=0" filters
//       into the same AAC.
//
// Counters: "ours_s" and "ffmpeg_s" (best seconds), "ratio" (ffmpeg's time
// over ours: 1 is as fast, the goal is at least 0.9) and "load1" (the
// machine's load average when done). Before a time counts, both outputs
// are checked with ffprobe: one 48 kHz stereo stream lasting the range
// (within 0.05 s).

#include "bench/BenchCores.h"
#include "Platform/Media/AudioRangeWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

QString cacheFolder() {
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                      QStringLiteral("/qor-video-bench");
  QDir().mkpath(dir);
  return dir;
}

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

bool runFfmpeg(const QStringList& args) {
  QProcess p;
  p.start(tool("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
  p.waitForFinished(-1);
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A file made once by `args` (its output last), kept in the cache folder.
QString made(const QString& name, const QStringList& args) {
  const QString out = cacheFolder() + QLatin1Char('/') + name;
  if (QFile::exists(out)) return out;
  const QString partial = out + QStringLiteral(".part.") + name.section('.', -1);
  if (!runFfmpeg(args + QStringList{partial}) || !QFile::rename(partial, out)) return QString();
  return out;
}

QString recording4k() {
  static const QString path =
      made(QStringLiteral("street-4k-3min.mp4"),
           {"-f",
            "lavfi",
            "-i",
            "testsrc2=size=3840x2160:rate=10:duration=180",
            "-f",
            "lavfi",
            "-i",
            "anoisesrc=color=brown:amplitude=0.2:sample_rate=48000:duration=180",
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=180:sample_rate=48000:duration=180",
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
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-b:a",
            "192k"});
  return path;
}

QString tenMinutes(const QString& name, const QString& source) {
  return made(name, {"-f", "lavfi", "-i", source, "-ac", "2", "-ar", "48000", "-c:a", "aac", "-b:a",
                     "128k"});
}

// One 48 kHz stereo sound stream lasting `seconds`.
bool checked(const QString& path, double seconds) {
  QProcess p;
  p.start(tool("ffprobe"), {"-v", "error", "-select_streams", "a", "-show_entries",
                            "stream=sample_rate,channels:format=duration", "-of",
                            "default=noprint_wrappers=1", path});
  p.waitForFinished(-1);
  const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
  double duration = -1;
  int rate = 0, channels = 0;
  for (const QString& l : lines) {
    if (l.startsWith("sample_rate=")) rate = l.mid(12).toInt();
    if (l.startsWith("channels=")) channels = l.mid(9).toInt();
    if (l.startsWith("duration=")) duration = l.mid(9).toDouble();
  }
  return rate == 48000 && channels == 2 && std::abs(duration - seconds) <= 0.05;
}

// Times `ours` and the ffmpeg command `theirs` alike, each output checked.
void compare(benchmark::State& state, double seconds,
             const std::function<AudioRangeWriter::Result(const QString&)>& ours,
             const QStringList& theirs) {
  const QString mine = cacheFolder() + QStringLiteral("/voice-ours.m4a");
  const QString peer = cacheFolder() + QStringLiteral("/voice-ffmpeg.m4a");
  const cpu_set_t before = BenchCores::bindCores(int(state.range(0)));
  double bestOurs = 1e9, bestTheirs = 1e9;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const AudioRangeWriter::Result r = ours(mine);
    const double oursSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (r.status != AudioRangeWriter::Result::Status::written || !checked(mine, seconds)) {
      state.SkipWithError("our file is wrong");
      break;
    }
    clock.restart();
    const bool ran = runFfmpeg(theirs + QStringList{peer});
    const double theirSeconds = double(clock.nsecsElapsed()) / 1e9;
    if (!ran || !checked(peer, seconds)) {
      state.SkipWithError("the ffmpeg command's file is wrong");
      break;
    }
    state.SetIterationTime(oursSeconds);
    bestOurs = std::min(bestOurs, oursSeconds);
    bestTheirs = std::min(bestTheirs, theirSeconds);
  }
  state.counters["ours_s"] = bestOurs;
  state.counters["ffmpeg_s"] = bestTheirs;
  state.counters["ratio"] = bestTheirs / bestOurs;
  state.counters["load1"] = BenchCores::loadAverage();
  BenchCores::restoreCores(before);
  QFile::remove(mine);
  QFile::remove(peer);
}

void excerpt(benchmark::State& state) {
  const QString source = recording4k();
  if (source.isEmpty() || tool("ffprobe").isEmpty()) {
    state.SkipWithError("ffmpeg could not make the recording");
    return;
  }
  compare(state, 120,
          [&](const QString& out) { return AudioRangeWriter::excerpt(source, 60, 120, out); },
          {"-ss", "60", "-t", "120", "-i", source, "-vn", "-ac", "2", "-ar", "48000", "-c:a", "aac",
           "-b:a", "128k", "-f", "ipod"});
}

void blend(benchmark::State& state) {
  const QString original = tenMinutes(
      QStringLiteral("room-10min.m4a"),
      QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate=48000:duration=600"));
  const QString clean =
      tenMinutes(QStringLiteral("voice-10min.m4a"),
                 QStringLiteral("sine=frequency=200:sample_rate=48000:duration=600"));
  if (original.isEmpty() || clean.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the sources");
    return;
  }
  compare(state, 600,
          [&](const QString& out) {
            return AudioRangeWriter::blend({original, 0, 600, clean, 0.65}, out);
          },
          {"-t",
           "600",
           "-i",
           original,
           "-t",
           "600",
           "-i",
           clean,
           "-filter_complex",
           "[0:a]volume=0.35[a];[1:a]volume=0.65[b];[a][b]amix=inputs=2:normalize=0",
           "-ac",
           "2",
           "-ar",
           "48000",
           "-c:a",
           "aac",
           "-b:a",
           "128k",
           "-f",
           "ipod"});
}

// Argument: cores.
BENCHMARK(excerpt)->Arg(2)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);
BENCHMARK(blend)->Arg(2)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
