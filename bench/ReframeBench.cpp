// "reframe_clip" on a user-sized clip: 10 minutes of 1080p at 30 frames a
// second (H.264, a keyframe every 2 s) in which the astronaut's head sways
// left and right across a dark frame, reframed for 9:16 through the tool
// dispatch, as the agent calls it: 1,201 samples read and searched for the
// subject on the reframing worker, the path smoothed, the keyframes written.
// Beside it, in the same iteration and on the same cores, the ffmpeg
// command decoding the same clip to two 512-pixel pictures a second:
//
//   ffmpeg -i clip -vf fps=2,scale=512:-2 -f null -
//
// each timed as wall time from its start.
//
//   Call/10min_1080p   Counters: ours_s, ffmpeg_s, ours_over_ffmpeg,
//                      over_duration (ours_s / 600: the goal is at most 0.1
//                      on 4 cores), stall_ms (the main thread's longest gap
//                      during the call: the goal is under 50),
//                      idle_stall_ms (the same timer over 5 s with nothing of
//                      ours running: the loaded machine's own share), load1.
//
// Before a time counts the call must answer ok with 1,201 samples, at least
// nine in ten of them faces, a moving crop (more than two keyframes) and a
// path that follows the head (each smoothed sample of the result within 0.1
// of where it was drawn); the ffmpeg command must report 1,200 frames at least. The
// label notes the load average and the cores. Run pinned to 4 and to 2 cores:
//
//   taskset -c 3,6,9,12 build/release/bench/ReframeBench
//   taskset -c 5,11 build/release/bench/ReframeBench

#include "Agent/Executor/ToolDispatch.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Subject/Reframe.h"
#include "Platform/Media/AssetCache.h"
#include "support/BenchMedia.h"
#include "support/MainThreadGaps.h"
#include "support/OffscreenMain.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace {

constexpr double kSeconds = 600;
constexpr int kSamples = 1201;
// The head's face centre, in pixels of the 1920-pixel frame, at time t.
constexpr double kCentre = 960, kSway = 420, kPeriod = 40;
double faceX(double t) { return kCentre + kSway * std::sin(2 * M_PI * t / kPeriod); }

// The astronaut's head (x 130…330, y 20…230 of the 512-pixel portrait, the
// face's centre at x 227.5) drawn 2.5 times its size.
QString clip() {
  const int offset = int((227.5 - 130) * 2.5);
  return BenchMedia::madeOnce(
      QStringLiteral("reframe-sway-10min-1080p.mp4"),
      {"-f",
       "lavfi",
       "-i",
       "color=c=0x283038:size=1920x1080:rate=30",
       "-loop",
       "1",
       "-i",
       QStringLiteral(QOR_BENCH_FIXTURES "/faces/astronaut.jpg"),
       "-filter_complex",
       QStringLiteral("[1:v]crop=200:210:130:20,scale=500:525[head];[0:v][head]overlay="
                      "x='%1+%2*sin(2*PI*t/%3)-%4':y=280:shortest=0")
           .arg(kCentre)
           .arg(kSway)
           .arg(kPeriod)
           .arg(offset),
       "-t",
       QString::number(kSeconds),
       "-c:v",
       "libx264",
       "-preset",
       "ultrafast",
       "-g",
       "60",
       "-pix_fmt",
       "yuv420p"},
      3600000);
}

qint64 ffmpegFrames(const QString& file) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-hide_banner", "-nostdin", "-i", file, "-vf", "fps=2,scale=512:-2", "-f",
                          "null", "-"});
  if (!ffmpeg.waitForFinished(3600000) || ffmpeg.exitCode() != 0) return -1;
  const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
  qint64 frames = -1;
  QRegularExpressionMatchIterator it = QRegularExpression("frame=\\s*(\\d+)").globalMatch(log);
  while (it.hasNext()) frames = it.next().captured(1).toLongLong();
  return frames;
}

double secondsOf(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// What is wrong with the tool's answer and the clip's transform, or empty.
QString wrongIn(const QJsonObject& answer, const ProjectState& state) {
  if (answer.value("ok") != true) return "the call failed: " + answer.value("error").toString();
  if (answer.value("samples").toInt() != kSamples) return "not 1,201 samples";
  if (answer.value("tracked").toInt() < kSamples * 9 / 10) return "fewer than 9 in 10 tracked";
  if (state.clips.isEmpty()) return "the clip is gone";
  const auto& t = state.clips.at(0).transform;
  if (!t || !t->keyframes || t->keyframes->size() <= 2 || answer.value("keyframes").toInt() <= 2)
    return "the crop does not move";
  for (const QJsonValue& v : answer.value("path").toArray()) {
    const QJsonObject s = v.toObject();
    if (std::abs(s.value("cx").toDouble() - faceX(s.value("t").toDouble()) / 1920) > 0.1)
      return "the path does not follow the head";
  }
  return {};
}

void reframeCall(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel() + " cores " + std::to_string(QThread::idealThreadCount()));
  const QString file = clip();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the clip");

  VideoClip shot;
  shot.name = QStringLiteral("sway");
  shot.sourceURL = QUrl::fromLocalFile(file);
  shot.sourceDuration = kSeconds;
  ProjectState start;
  start.clips = {shot};
  const QJsonObject input{{"clipId", shot.id.toString(QUuid::WithoutBraces).toUpper()},
                          {"ratio", "9:16"}};

  // The dispatch builds its tables on first use: not part of the call.
  {
    ProjectStore warm;
    QCoro::waitFor(ToolDispatch::run(ToolContext{&warm}, "reframe_clip", {}));
  }

  double ours = 0, peer = 0, stall = 0;
  for (auto _ : state) {
    ProjectStore store;
    store.load(start);
    AssetCache::clear();
    MainThreadGaps gaps;
    QJsonObject answer;
    gaps.start();
    const double mine = secondsOf([&] {
      answer = QCoro::waitFor(ToolDispatch::run(ToolContext{&store}, "reframe_clip", input))
                   .json.toObject();
    });
    stall = std::max(stall, gaps.longestMs());
    if (const QString wrong = wrongIn(answer, store.state()); !wrong.isEmpty())
      return state.SkipWithError(wrong.toStdString().c_str());
    state.SetIterationTime(mine);
    ours += mine;
    qint64 frames = -1;
    peer += secondsOf([&] { frames = ffmpegFrames(file); });
    if (frames < kSamples - 1) return state.SkipWithError("ffmpeg did not give 1,200 frames");
  }
  // The same gap timer for 5 s with nothing of ours running: how long the
  // loaded machine alone keeps the main thread waiting.
  MainThreadGaps idle;
  idle.start();
  QEventLoop pause;
  QTimer::singleShot(5000, &pause, &QEventLoop::quit);
  pause.exec();
  state.counters["idle_stall_ms"] = idle.longestMs();
  const double n = double(state.iterations());
  state.counters["ours_s"] = ours / n;
  state.counters["ffmpeg_s"] = peer / n;
  state.counters["ours_over_ffmpeg"] = ours / peer;
  state.counters["over_duration"] = ours / n / kSeconds;
  state.counters["stall_ms"] = stall;
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  state.counters["load1"] =
      loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0).toDouble() : 0;
}

BENCHMARK(reframeCall)
    ->Name("Call/10min_1080p")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
