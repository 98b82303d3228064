// Measuring a reference as long as users' references: ten minutes of 1080p
// at 30 fps (H.264, a keyframe every 2 s) with a hard cut every 2.5 s
// (239 cuts), made once by the ffmpeg command and kept in the benchmarks'
// media folder (a 60-second piece, then the piece ten times over by stream
// copy).
//
//   CoarsePass      the analysis's coarse pass: 900 exact frames of at most
//                   192 pixels at (i + 0.5) × 600 / 900 s through one
//                   FrameGrabber, each measured with Measure::frame; beside
//                   `ffmpeg -vf fps=1.5,scale=-2:192 -f null -` on the same
//                   file, in the same iteration on the same cores, both
//                   timed as wall time from the start of the open (ffmpeg's
//                   process start included). Before the time counts ours
//                   must deliver 900 frames at increasing times, each the
//                   frame shown at its asked time, and ffmpeg must report
//                   900 frames. Counters: ours_s, ffmpeg_s, and
//                   ffmpeg_over_ours (the goal: at least 1).
//   Refine150       StyleReference::refine of the shots found on the
//                   coarse frames: the first 150 hard cuts placed on their
//                   frames through one reader of 96-pixel thumbnails.
//                   Checked before its time counts: 150 cuts frame-exact,
//                   each on the frame the file cuts on. Beside it,
//                   Refine150_ReaderPerCut: the same cuts each through a
//                   reader of its own, opened for the cut (how it was done
//                   before: every cut seeks and decodes from its keyframe).
//
// One iteration each (a pass is several seconds). Pin the run to two cores
// (taskset -c A,B; ffmpeg inherits them); the label notes the load average.

#include "Engine/Measure/Measure.h"
#include "Engine/StyleReference/ShotDetection.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/FrameGrabber.h"
#include "support/BenchMedia.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kSeconds = 600;
constexpr double kFps = 30;
constexpr double kShot = 2.5;
constexpr int kCoarse = 900;
constexpr int kCoarseSide = 192;

QString referenceFile() {
  static const QString file = [] {
    const QString piece = BenchMedia::madeOnce(
        QStringLiteral("reference-60s-1080p-cut-2.5s.mp4"),
        {"-f",
         "lavfi",
         "-i",
         "testsrc2=size=1920x1080:rate=30:duration=60",
         "-f",
         "lavfi",
         "-i",
         "rgbtestsrc=size=1920x1080:rate=30:duration=60",
         "-filter_complex",
         "[0]hue=H='floor(t/2.5)*2.4'[a];[a][1]overlay=enable='lt(mod(t,5),2.5)'[v]",
         "-map",
         "[v]",
         "-c:v",
         "libx264",
         "-preset",
         "veryfast",
         "-g",
         "60",
         "-pix_fmt",
         "yuv420p"},
        1800000);
    if (piece.isEmpty()) return QString();
    return BenchMedia::madeOnce(QStringLiteral("reference-10min-1080p-cut-2.5s.mp4"),
                                {"-stream_loop", "9", "-i", piece, "-c", "copy"});
  }();
  return file;
}

// The first frame of cut k (k ≥ 1): the first frame whose time reaches k × 2.5.
double cutFrameTime(int k) { return std::ceil(k * kShot * kFps - 1e-9) / kFps; }

struct Coarse {
  QList<Measure::FrameMeasurement> frames;
  bool exact = true;  // every frame the one shown at its asked time
};

Coarse coarsePass(const QString& file) {
  Coarse out;
  FrameGrabber::Options options;
  options.maxSide = kCoarseSide;
  auto grabber = FrameGrabber::open(file, options);
  if (!grabber) return out;
  for (int i = 0; i < kCoarse; ++i) {
    const double asked = (i + 0.5) * kSeconds / kCoarse;
    auto grab = grabber.value().frame(asked);
    if (!grab) continue;
    const double shown = grab.value().seconds;
    if (!(shown <= asked + 1e-9 && asked - shown < 1 / kFps - 1e-9) ||
        grab.value().image.width() != kCoarseSide)
      out.exact = false;
    Measure::FrameMeasurement m = Measure::frame(grab.value().image, shown);
    m.timeSeconds = shown;
    out.frames.append(m);
  }
  return out;
}

bool increasing(const QList<Measure::FrameMeasurement>& frames) {
  for (qsizetype i = 1; i < frames.size(); ++i)
    if (!(frames[i].timeSeconds > frames[i - 1].timeSeconds)) return false;
  return true;
}

// The peer's run: its output frame count, or −1 when it failed.
qint64 ffmpegCoarse(const QString& file) {
  QProcess ffmpeg;
  ffmpeg.start(QStringLiteral("ffmpeg"),
               {"-hide_banner", "-nostdin", "-loglevel", "info", "-i", file, "-vf",
                "fps=1.5,scale=-2:192", "-an", "-f", "null", "-"});
  if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0) return -1;
  static const QRegularExpression frames(QStringLiteral("frame=\\s*(\\d+)"));
  qint64 count = -1;
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  for (auto all = frames.globalMatch(log); all.hasNext();)
    count = all.next().captured(1).toLongLong();
  return count;
}

void CoarsePass(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString file = referenceFile();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the reference");
  double ours = 0, peer = 0;
  Coarse last;
  qint64 peerFrames = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    last = coarsePass(file);
    ours = clock.nsecsElapsed() / 1e9;
    clock.restart();
    peerFrames = ffmpegCoarse(file);
    peer = clock.nsecsElapsed() / 1e9;
    state.SetIterationTime(ours);
  }
  if (last.frames.size() != kCoarse || !increasing(last.frames) || !last.exact)
    return state.SkipWithError("the coarse pass did not give 900 exact frames");
  if (peerFrames != kCoarse) return state.SkipWithError("ffmpeg did not give 900 frames");
  state.counters["ours_s"] = ours;
  state.counters["ffmpeg_s"] = peer;
  state.counters["ffmpeg_over_ours"] = peer / ours;
}
BENCHMARK(CoarsePass)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The shots of the coarse frames (made once per run, not timed).
const QList<StyleReference::Shot>& coarseShots() {
  static const QList<StyleReference::Shot> shots = [] {
    const Coarse coarse = coarsePass(referenceFile());
    return StyleReference::detectShots(coarse.frames, kSeconds);
  }();
  return shots;
}

// Whether the refinement is right, cut by cut over the 150 it reaches:
// where a cut of the file lies inside the cut's window (0.5 s either side
// of the coarse time), the start is on that cut's frame and frame-exact;
// where none does, it is left alone. (At 1.5 coarse frames a second a
// boundary may lie up to 0.67 s after its cut, past the window; and the
// moving pattern's shots also give boundaries of their own. Cuts within a
// frame of a window's edge are not judged.) `exactCuts` counts the
// frame-exact ones.
bool refinedOnTheirFrames(const QList<StyleReference::Shot>& coarse,
                          const QList<StyleReference::Shot>& refined, int* exactCuts) {
  if (refined.size() != coarse.size()) return false;
  const double frame = 1 / kFps;
  int attempts = 0, exact = 0;
  for (qsizetype i = 1; i < coarse.size() && attempts < StyleReference::kRefinedCuts; ++i) {
    if (coarse[i].transition != StyleReference::Transition::cut) continue;
    ++attempts;
    const double c = coarse[i].startSeconds;
    std::optional<double> inside;
    bool edge = false;
    for (int k = int(std::floor((c - 1) / kShot)); k <= int(std::ceil((c + 1) / kShot)); ++k) {
      const double t = cutFrameTime(k);
      if (k < 1 || t >= kSeconds) continue;  // the end is no cut
      if (t >= c - 0.5 + frame && t <= c + 0.5 - frame)
        inside = t;
      else if (t >= c - 0.5 - frame && t <= c + 0.5 + frame)
        edge = true;
    }
    if (edge) continue;
    if (inside) {
      if (refined[i].frameExact != true || std::abs(refined[i].startSeconds - *inside) > 1e-6)
        return false;
    } else if (refined[i].frameExact || refined[i].startSeconds != c) {
      return false;
    }
  }
  for (const StyleReference::Shot& s : refined) exact += s.frameExact ? 1 : 0;
  *exactCuts = exact;
  return attempts == StyleReference::kRefinedCuts && exact > 0;
}

void Refine150(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString file = referenceFile();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the reference");
  const QList<StyleReference::Shot> shots = coarseShots();
  if (shots.size() < StyleReference::kRefinedCuts + 1)
    return state.SkipWithError("the coarse pass found too few shots");
  QList<StyleReference::Shot> refined;
  for (auto _ : state) {
    AssetCache::clear();  // the track's rate is read afresh
    refined = StyleReference::refine(shots, AssetCache::asset(QUrl::fromLocalFile(file)), kSeconds);
  }
  int exact = 0;
  if (!refinedOnTheirFrames(shots, refined, &exact))
    return state.SkipWithError("the refined cuts are not on the file's cut frames");
  state.counters["shots"] = double(shots.size());
  state.counters["frameExact"] = exact;
}
BENCHMARK(Refine150)->Iterations(1)->Unit(benchmark::kSecond);

void Refine150_ReaderPerCut(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel());
  const QString file = referenceFile();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the reference");
  const QList<StyleReference::Shot> shots = coarseShots();
  if (shots.size() < StyleReference::kRefinedCuts + 1)
    return state.SkipWithError("the coarse pass found too few shots");
  QList<StyleReference::Shot> refined;
  for (auto _ : state) {
    refined = shots;
    int done = 0;
    for (qsizetype i = 1; i < refined.size() && done < StyleReference::kRefinedCuts; ++i) {
      if (refined[i].transition != StyleReference::Transition::cut) continue;
      ++done;
      FrameGrabber::Options options;
      options.maxSide = StyleReference::kRefineThumbnail;
      auto grabber = FrameGrabber::open(file, options);
      if (!grabber) continue;
      const StyleReference::ThumbnailSource source =
          [&](double s) -> std::optional<Measure::FrameMeasurement> {
        auto grab = grabber.value().frame(s);
        if (!grab) return std::nullopt;
        Measure::FrameMeasurement m = Measure::frame(grab.value().image, grab.value().seconds);
        m.timeSeconds = grab.value().seconds;
        return m;
      };
      if (const auto r = StyleReference::refineCut(refined[i].startSeconds, source, kFps)) {
        refined[i].startSeconds = *r;
        refined[i].frameExact = true;
      }
    }
  }
  int exact = 0;
  if (!refinedOnTheirFrames(shots, refined, &exact))
    return state.SkipWithError("the refined cuts are not on the file's cut frames");
  state.counters["frameExact"] = exact;
}
BENCHMARK(Refine150_ReaderPerCut)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
