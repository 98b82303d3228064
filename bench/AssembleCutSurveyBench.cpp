// The footage survey of the cut-assembly benchmark: one "survey_footage"
// call of 35 tiles over a whole 10-minute 4K H.264 file (3840×2160, 30 fps,
// B-frames, a keyframe every 2 s), beside the ffmpeg command making the
// same sheet.
//
//   Survey/ours           the tool through the dispatch, as the agent calls
//                         it (the library asset by "mediaId", "count" 35),
//                         awaited on the main thread; checked for an image
//                         of 35 tiles (1400×1218, 280×158 each with its
//                         label strip) whose text lists 35 increasing source
//                         times, one in each of the 35 equal slices of the
//                         file, within the sheet's 0.75 s tolerance of the
//                         slice's middle. Counter longestStallMs: the main
//                         thread's longest gap during the call.
//   Survey/ffmpeg         `ffmpeg -threads 0 -i file -vf
//                         fps=35/600,scale=280:-2,tile=5x7 -frames:v 1`
//                         (decoder threads as ours: FFmpeg's own count for
//                         the cores given), timed by its own "rtime" (the
//                         process start and the opening of the input do not
//                         count); checked for a 1400×1106 JPEG (7 rows of
//                         158, no label strips).
//   Survey/ffmpegKeyframes the same with "-skip_frame nokey" before the
//                         input: only keyframes decoded, a stronger peer
//                         than the sheet command asks for; for reference.
//
// Goal: ours at least as fast as Survey/ffmpeg (ffmpeg rtime / ours ≥ 1).
// Both run on the cores the process is given (taskset, inherited by
// ffmpeg), one after the other in the same run; every label carries the
// load average at its start. The file is made once by ffmpeg and kept.
//
//   taskset -c 6,7 build/release/bench/AssembleCutBench --benchmark_filter=Survey

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

namespace {

constexpr double kSurveySeconds = 600;
constexpr int kTiles = 35;

// 10 minutes of 4K at 30 fps, H.264 (x264 "veryfast": B-frames, CABAC)
// with a keyframe every 2 s.
QString survey4k() {
  static const QString file = BenchMedia::madeOnce(
      QStringLiteral("survey-10min-4k.mp4"),
      {"-f", "lavfi", "-i", "testsrc2=size=3840x2160:rate=30:duration=600", "-c:v", "libx264",
       "-preset", "veryfast", "-g", "60", "-pix_fmt", "yuv420p"},
      3600000);
  return file;
}

// The tile times the result text lists; empty when it is not the sheet's.
QList<double> listedTimes(const QString& text) {
  static const QRegularExpression shape(
      QStringLiteral("^Contact sheet, reading order left to right then down\\. Tile timestamps "
                     "\\(source seconds\\): \\[(.*)\\]$"));
  const QRegularExpressionMatch m = shape.match(text);
  QList<double> times;
  if (!m.hasMatch()) return times;
  for (const QString& t : m.captured(1).split(QStringLiteral(", "), Qt::SkipEmptyParts))
    times.append(t.toDouble());
  return times;
}

// Why the survey's result is not the 35-tile sheet of the file, or nothing.
std::optional<std::string> wrongSheet(const ToolResult& result) {
  if (!result.isImage()) return "the survey gave no image";
  const QImage sheet = QImage::fromData(QByteArray::fromBase64(result.base64.toLatin1()), "JPG");
  if (sheet.size() != QSize(1400, 7 * (158 + 16))) return "the sheet is not 5×7 tiles of 280×158";
  const QList<double> times = listedTimes(result.text);
  if (times.size() != kTiles) return "the text does not list 35 tiles";
  const double slice = kSurveySeconds / kTiles;
  for (int i = 0; i < kTiles; ++i)
    if (std::fabs(times[i] - (i + 0.5) * slice) > 0.75 + 0.05)
      return "tile " + std::to_string(i) + " is not within 0.75 s of its slice's middle";
  return std::nullopt;
}

void surveyOurs(benchmark::State& bench) {
  bench.SetLabel(BenchMedia::loadLabel());
  const QString file = survey4k();
  if (file.isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  ProjectStore store;
  ProjectState state;
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(file);
  asset.name = QStringLiteral("survey");
  asset.duration = kSurveySeconds;
  asset.width = 3840;
  asset.height = 2160;
  state.library.append(asset);
  store.load(state);
  const QJsonObject input{{"mediaId", uuidText(asset.id)}, {"count", kTiles}};
  double longest = 0;
  for (auto _ : bench) {
    MainThreadGaps gaps;
    gaps.start();
    const ToolResult result = QCoro::waitFor(
        ToolDispatch::run(ToolContext{&store}, QStringLiteral("survey_footage"), input));
    longest = std::max(longest, gaps.longestMs());
    if (const std::optional<std::string> why = wrongSheet(result))
      return bench.SkipWithError(why->c_str());
  }
  bench.counters["longestStallMs"] = longest;
}

// One ffmpeg run of the sheet command: its own rtime.
std::optional<double> ffmpegSheet(const QStringList& before, const QString& out) {
  QFile::remove(out);
  QProcess process;
  process.start(
      QStringLiteral("ffmpeg"),
      QStringList{"-hide_banner", "-nostdin", "-y", "-loglevel", "info", "-benchmark"} + before +
          QStringList{"-threads", "0", "-i", survey4k(), "-vf", "fps=35/600,scale=280:-2,tile=5x7",
                      "-frames:v", "1", "-q:v", "4", out});
  if (!process.waitForFinished(3600000) || process.exitCode() != 0) return std::nullopt;
  static const QRegularExpression rtime(
      QStringLiteral("bench: utime=\\S+ stime=\\S+ rtime=([0-9.]+)s"));
  const QRegularExpressionMatch m = rtime.match(QString::fromUtf8(process.readAllStandardError()));
  if (!m.hasMatch() || QImage(out).size() != QSize(1400, 7 * 158)) return std::nullopt;
  return m.captured(1).toDouble();
}

void surveyPeer(benchmark::State& bench, const QStringList& before) {
  bench.SetLabel(BenchMedia::loadLabel());
  if (survey4k().isEmpty()) return bench.SkipWithError("ffmpeg could not make the file");
  const QString out = BenchMedia::folder() + QStringLiteral("/survey-ffmpeg.jpg");
  for (auto _ : bench) {
    const std::optional<double> seconds = ffmpegSheet(before, out);
    if (!seconds) return bench.SkipWithError("ffmpeg made no 1400×1106 sheet");
    bench.SetIterationTime(*seconds);
  }
}

void surveyFfmpeg(benchmark::State& bench) { surveyPeer(bench, {}); }
void surveyFfmpegKeyframes(benchmark::State& bench) { surveyPeer(bench, {"-skip_frame", "nokey"}); }

}  // namespace

BENCHMARK(surveyOurs)
    ->Name("Survey/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(surveyFfmpeg)
    ->Name("Survey/ffmpeg")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(surveyFfmpegKeyframes)
    ->Name("Survey/ffmpegKeyframes")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
