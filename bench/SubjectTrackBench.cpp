// The tracking proxy of a 1080p minute: SubjectTracker::writeProxy over the
// whole of the colour benchmarks' footage (60 s of 1920 × 1080 at 30 fps),
// giving 1800 pictures of 960 × 540 in H.264 at 2.5 Mbit/s with a key
// picture every 30, beside the ffmpeg command making the same movie:
//
//   ffmpeg -i file -vf scale=-2:540 -c:v libx264 -b:v 2.5M -g 30 -an out.mp4
//
//   Proxy/1080p_60s   both in the same iteration, one after the other, each
//                     timed as wall time from its start to its file being
//                     complete. Counters: ours_s, ffmpeg_s, speed_vs_ffmpeg
//                     (ffmpeg's time over ours: the goal is at least 0.9),
//                     and ffmpeg_veryfast_s, the command with "-preset
//                     veryfast" (the preset the proxy uses), for reference.
//
// Before any time counts, both movies are probed with ffprobe: 960 × 540
// H.264, 1800 pictures, and (ours) a key picture exactly every 30. Run it
// pinned to two cores (ffmpeg inherits them); the label notes the load
// average.
//
//   taskset -c 6,11 build/release/bench/SubjectTrackBench

#include "Engine/Subject/SubjectTracker.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>

namespace {

constexpr int kPictures = 1800;

QStringList ffprobe(const QString& path, const QStringList& args) {
  QProcess p;
  p.start("ffprobe", QStringList{"-v", "error"} + args + QStringList{path});
  p.waitForFinished(600000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Empty when the movie is 960 × 540 H.264 with 1800 pictures (and, with
// `gop`, a key picture exactly every 30); else what is wrong.
std::string wrongWith(const QString& path, bool gop) {
  const QStringList stream = ffprobe(path, {"-select_streams", "v:0", "-show_entries",
                                            "stream=codec_name,width,height", "-of", "csv=p=0"});
  if (stream.value(0) != "h264,960,540") return "stream " + stream.join(' ').toStdString();
  const QStringList keys = ffprobe(
      path, {"-select_streams", "v:0", "-show_entries", "frame=key_frame", "-of", "csv=p=0"});
  if (keys.size() != kPictures) return "pictures " + std::to_string(keys.size());
  if (gop)
    for (int k = 0; k < keys.size(); ++k)
      if ((keys[k].section(',', 0, 0) == "1") != (k % 30 == 0))
        return "key picture at " + std::to_string(k) + ": " + keys[k].toStdString();
  return {};
}

bool ffmpegProxy(const QString& file, const QString& out, bool veryfast) {
  QStringList args{"-hide_banner", "-y", "-i", file, "-vf", "scale=-2:540", "-c:v", "libx264"};
  if (veryfast)
    args << "-preset"
         << "veryfast";
  args << "-b:v"
       << "2.5M"
       << "-g"
       << "30"
       << "-an" << out;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", args);
  return ffmpeg.waitForFinished(3600000) && ffmpeg.exitCode() == 0;
}

bool ourProxy(const QString& file, const QString& out) {
  QFile::remove(out);
  const auto made = SubjectTracker::writeProxy(file, out, 0, kPictures - 1);
  const auto* proxy = std::get_if<SubjectTracker::Proxy>(&made);
  return proxy && proxy->ticks.size() == kPictures && proxy->size == QSize(960, 540);
}

double secondsOf(const std::function<bool()>& run, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  ok = run() && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void proxyMinute(benchmark::State& state) {
  state.SetLabel(BenchMedia::loadLabel() + " cores " + std::to_string(QThread::idealThreadCount()));
  const QString file = BenchMedia::colourFootage();
  if (file.isEmpty()) return state.SkipWithError("ffmpeg could not make the footage");
  QTemporaryDir dir;
  const QString ours = dir.filePath("ours.mp4");
  const QString peer = dir.filePath("peer.mp4");
  if (!ourProxy(file, ours)) return state.SkipWithError("the proxy was not written");
  if (const std::string w = wrongWith(ours, true); !w.empty())
    return state.SkipWithError(("our proxy: " + w).c_str());
  if (!ffmpegProxy(file, peer, false)) return state.SkipWithError("ffmpeg failed");
  if (const std::string w = wrongWith(peer, false); !w.empty())
    return state.SkipWithError(("ffmpeg's proxy: " + w).c_str());

  double mine = 0, theirs = 0, theirsFast = 0;
  bool ok = true;
  for (auto _ : state) {
    const double a = secondsOf([&] { return ourProxy(file, ours); }, ok);
    state.SetIterationTime(a);
    mine += a;
    theirs += secondsOf([&] { return ffmpegProxy(file, peer, false); }, ok);
    theirsFast += secondsOf([&] { return ffmpegProxy(file, peer, true); }, ok);
  }
  if (!ok) return state.SkipWithError("a timed run failed");
  const double n = double(state.iterations());
  state.counters["ours_s"] = mine / n;
  state.counters["ffmpeg_s"] = theirs / n;
  state.counters["ffmpeg_veryfast_s"] = theirsFast / n;
  state.counters["speed_vs_ffmpeg"] = theirs / mine;
}

BENCHMARK(proxyMinute)
    ->Name("Proxy/1080p_60s")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
