// Sound and picture analysis on inputs as long as users': the beat grid of
// 1, 5 and 20 minute click tracks beside aubio's beat tracker on the same
// files in the same run, the sound classifier's real-time factor, and the
// picture measurement of a 4K frame.
//
// Files are made with the ffmpeg command on the first run and kept in the
// temporary folder: click tracks at 120 BPM (44.1 kHz mono WAV) and a
// melody over a beat for the classifier.
//
// The peer: `aubio beat` (Debian's aubio-tools) prints the beat times; its
// tempo is 60 over the median gap. (`aubio tempo` prints one summary figure
// that reads 50-70 BPM on these click tracks, so its beat times are the
// fairer yardstick; even so, aubio 0.4.9's tracker keeps the 120 BPM clicks
// for some 8 s and then follows every third one, so `bpm_aubio` reads about
// 40 on the longer files: the time is compared, the tempo is checked
// against the click track.) The peer runs as its command, and its start-up (timed
// once on a 0.1 s file, `aubio_start_s`) is taken off its times; ours is
// timed from opening the file to the grid. Each iteration times both on
// the same file; the counters give the times, both tempos and
// `speed_vs_aubio` (aubio's time over ours: above 1 is faster). Before a
// time counts, our tempo must be within 0.1 BPM of the click track's.
//
// The machine's load average is printed in the context: figures taken
// while other builds run are slower.

#include "Engine/Measure/Measure.h"
#include "Engine/Sound/BeatGrid.h"
#include "Engine/Sound/SoundEvents.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kClickBpm = 120;

QString benchFile(const QString& name, const QString& source, double seconds) {
  const QString file = QDir::tempPath() + QStringLiteral("/qor-bench/") + name;
  if (QFileInfo(file).size() > 0) return file;
  QDir().mkpath(QFileInfo(file).path());
  const QString partial = file + QStringLiteral(".part.wav");
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                source + QStringLiteral(":s=44100:d=%1").arg(seconds), "-ac", "1", partial});
  if (!ffmpeg.waitForFinished(600000) || ffmpeg.exitCode() != 0) return {};
  return QFile::rename(partial, file) ? file : QString();
}

QString clickTrack(int minutes) {
  return benchFile(QStringLiteral("clicks-120bpm-%1min.wav").arg(minutes),
                   QStringLiteral("aevalsrc=exprs='0.8*sin(2*PI*1000*t)*lt(mod(t\\,0.5)\\,0.015)'"),
                   minutes * 60.0);
}

QString melody(int minutes) {
  return benchFile(
      QStringLiteral("melody-%1min.wav").arg(minutes),
      QStringLiteral("aevalsrc=exprs='0.3*sin(2*PI*t*440*pow(2\\,floor(mod(t*2\\,8))/8))"
                     "+0.1*sin(4*PI*t*440*pow(2\\,floor(mod(t*2\\,8))/8))"
                     "+0.5*sin(2*PI*60*t)*exp(-mod(t\\,0.5)*30)'"),
      minutes * 60.0);
}

// aubio's tempo: 60 over the median gap between the beats `aubio beat`
// prints; 0 when it failed.
double aubioTempo(const QString& file) {
  QProcess aubio;
  aubio.start(QStringLiteral("aubio"), {QStringLiteral("beat"), file});
  if (!aubio.waitForFinished(1800000) || aubio.exitCode() != 0) return 0;
  std::vector<double> beats;
  for (const QByteArray& line : aubio.readAllStandardOutput().split('\n')) {
    bool ok = false;
    const double t = line.trimmed().toDouble(&ok);
    if (ok) beats.push_back(t);
  }
  if (beats.size() < 3) return 0;
  std::vector<double> gaps;
  for (size_t i = 1; i < beats.size(); ++i) gaps.push_back(beats[i] - beats[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
  const double median = gaps[gaps.size() / 2];
  return median > 0 ? 60 / median : 0;
}

void BeatGridBesideAubio(benchmark::State& state) {
  const QString file = clickTrack(int(state.range(0)));
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the click track");
    return;
  }
  if (QStandardPaths::findExecutable(QStringLiteral("aubio")).isEmpty()) {
    state.SkipWithError("aubio (aubio-tools) is not installed");
    return;
  }
  // The peer's fixed cost (its interpreter and libraries starting): one run
  // on a 0.1 s file, taken off its times so both sides count their work.
  const QString blip =
      benchFile(QStringLiteral("blip.wav"), QStringLiteral("aevalsrc=exprs=0"), 0.1);
  double aubioStart = 1e9;  // the least of three runs: start-up varies with load
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer startClock;
    startClock.start();
    aubioTempo(blip);
    aubioStart = std::min(aubioStart, startClock.nsecsElapsed() / 1e9);
  }
  const QUrl url = QUrl::fromLocalFile(file);
  double ours = 0, theirs = 0, theirsRaw = 0, oursBpm = 0, theirBpm = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const BeatGrid::Result r = BeatGrid::analyze(url);
    const double oursSeconds = clock.nsecsElapsed() / 1e9;
    if (!r.ok() || std::abs(r.analysis->bpm - kClickBpm) > 0.1) {
      state.SkipWithError("our beat grid missed the click track's tempo");
      return;
    }
    clock.restart();
    const double tempo = aubioTempo(file);
    const double theirSeconds = clock.nsecsElapsed() / 1e9;
    if (tempo <= 0) {
      state.SkipWithError("aubio beat failed");
      return;
    }
    ours += oursSeconds;
    theirs += std::max(0.0, theirSeconds - aubioStart);
    theirsRaw += theirSeconds;
    oursBpm = r.analysis->bpm;
    theirBpm = tempo;
    state.SetIterationTime(oursSeconds);
  }
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["aubio_s"] = theirs / n;
  state.counters["aubio_start_s"] = aubioStart;
  state.counters["aubio_raw_s"] = theirsRaw / n;
  state.counters["speed_vs_aubio"] = theirs / ours;
  state.counters["bpm_ours"] = oursBpm;
  state.counters["bpm_aubio"] = theirBpm;
  state.counters["bpm_gap"] = std::abs(oursBpm - theirBpm);
}

void ClassifierRealTime(benchmark::State& state) {
  const int minutes = int(state.range(0));
  const QString file = melody(minutes);
  if (file.isEmpty()) {
    state.SkipWithError("ffmpeg could not make the melody");
    return;
  }
  const QUrl url = QUrl::fromLocalFile(file);
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const SoundEvents::Result r = SoundEvents::analyze(url);
    const double took = clock.nsecsElapsed() / 1e9;
    // One window per hop after the first, and music on top.
    const qsizetype expected = qsizetype((minutes * 60.0 - 1.5) / 0.75) + 1;
    if (!r.ok() || std::abs(r.windows->size() - expected) > 2) {
      state.SkipWithError("wrong number of windows");
      return;
    }
    const auto top = SoundEvents::dominantLabels(SoundEvents::merge(*r.windows, 0.5), 1);
    if (top.isEmpty() || top[0].label != SoundClassifiers::music) {
      state.SkipWithError("the melody was not heard as music");
      return;
    }
    seconds += took;
    state.SetIterationTime(took);
  }
  state.counters["realtime_x"] = minutes * 60.0 * double(state.iterations()) / seconds;
}

void FrameMeasure4K(benchmark::State& state) {
  QImage picture(3840, 2160, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < picture.height(); ++y) {
    uchar* row = picture.scanLine(y);
    for (int x = 0; x < picture.width(); ++x) {
      row[x * 4 + 0] = uchar(x * 255 / 3839);
      row[x * 4 + 1] = uchar(y * 255 / 2159);
      row[x * 4 + 2] = 128;
      row[x * 4 + 3] = 255;
    }
  }
  // The red and green ramps' means, counted here on their own.
  double red = 0, green = 0;
  for (int x = 0; x < 3840; ++x) red += x * 255 / 3839;
  for (int y = 0; y < 2160; ++y) green += y * 255 / 2159;
  red /= 3840;
  green /= 2160;
  const Measure::FrameMeasurement check = Measure::frame(picture, 0);
  if (check.histogram.luma.size() != 16 || check.meanBlue != 128.0 ||
      std::abs(check.meanRed - red) > 0.05 || std::abs(check.meanGreen - green) > 0.05) {
    state.SkipWithError("the measurement is wrong");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(Measure::frame(picture, 0));
  state.counters["Mpx_per_s"] = benchmark::Counter(3840.0 * 2160 / 1e6 * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BeatGridBesideAubio)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ClassifierRealTime)
    ->Arg(5)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FrameMeasure4K)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3)
    benchmark::AddCustomContext(
        "load_average",
        QStringLiteral("%1 %2 %3").arg(load[0]).arg(load[1]).arg(load[2]).toStdString());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
