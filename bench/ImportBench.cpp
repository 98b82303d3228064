// Media import of a 2,000-file folder: expansion, probing (at most 8, two a
// core, at a time) and the library append through MediaImport::importFiles,
// against libavformat and libavcodec probing the same files in this process
// on 8 threads. Both are timed from the first file to the last result, on
// the cores the benchmark is pinned to (taskset), one after the other in the
// same run.
//
// The peer does per file what ours needs to accept one: open, read the
// stream info, and decode the first picture of the video stream. It skips
// what only ours does (the file checks before the open, the tags, the
// library item, the coroutine's hand-over to the main thread).
//
// The folder (one 2-second 640×360 H.264 + AAC clip, hard-linked 2,000
// times) is made with the ffmpeg command on the first run and kept in the
// temporary folder. Checks before a time counts: ours must add 2,000 library
// items with the clip's duration and size; the peer must find two streams,
// the clip's duration and a decoded 640-pixel picture in every file.
//
// Import_Ours and Import_LibavformatPeer time each alone (files_per_s);
// Import_Alternating runs them in turns, the order swapped every round, so
// a change of the machine's load falls on both: ours_files_per_s,
// peer_files_per_s and ratio (ours / peer; goal at least 0.9). Stalls
// (max_stall_ms, median_stall_ms over the imports): the longest gap between
// ticks of a 1 ms main-thread timer during one import (goal: at most 16 ms).
//
//   taskset -c 5,6 build/release/bench/ImportBench

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "support/BenchMedia.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int kFiles = 2000;
constexpr int kAtOnce = 8;

QString folder() {
  static const QString path = [] {
    const QString dir = QDir::tempPath() + QStringLiteral("/qor-bench/import-2000");
    const QString source = QDir::tempPath() + QStringLiteral("/qor-bench/import-source.mp4");
    QDir().mkpath(dir);
    if (QFileInfo(source).size() == 0) {
      QProcess ffmpeg;
      ffmpeg.start(
          QStringLiteral("ffmpeg"),
          {"-hide_banner", "-loglevel", "error",   "-y",
           "-f",           "lavfi",     "-i",      "testsrc2=size=640x360:rate=30:duration=2",
           "-f",           "lavfi",     "-i",      "sine=duration=2",
           "-shortest",    "-c:v",      "libx264", "-preset",
           "ultrafast",    "-pix_fmt",  "yuv420p", "-c:a",
           "aac",          source});
      if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return QString();
    }
    for (int i = 0; i < kFiles; ++i) {
      const QString file = dir + QStringLiteral("/clip%1.mp4").arg(i);
      if (!QFileInfo::exists(file) &&
          ::link(QFile::encodeName(source).constData(), QFile::encodeName(file).constData()) != 0)
        return QString();
    }
    return dir;
  }();
  return path;
}

QList<QUrl> files() {
  QList<QUrl> out;
  for (int i = 0; i < kFiles; ++i)
    out << QUrl::fromLocalFile(folder() + QStringLiteral("/clip%1.mp4").arg(i));
  return out;
}

// One import of the folder into a fresh store; the longest main-thread
// stall goes to `stall`. False when the import did not add 2,000 correct
// items.
bool importOnce(double& stall) {
  MediaImport::Services services;  // real probing; no analytics
  ProjectStore store;
  QElapsedTimer sinceTick;
  stall = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  sinceTick.start();
  ticker.start();
  const auto report = QCoro::waitFor(MediaImport::importFiles(
      {QUrl::fromLocalFile(folder())}, store, MediaImport::Placement::libraryOnly, services));
  ticker.stop();
  stall = std::max(stall, double(sinceTick.nsecsElapsed()) / 1e6);
  const auto& library = store.state().library;
  return report.imported == kFiles && library.size() == kFiles &&
         std::abs(library.first().duration - 2) <= 0.1 && library.last().width == 640;
}

// The peer: libavformat and libavcodec alone, in this process, 8 threads
// taking the next file as each finishes. Per file: open, read the stream
// info, find the video stream, and decode its first picture with a decoder
// of its own (what ours reads to accept a file); the container's duration
// and the picture's width are kept for the check.
struct PlainProbe {
  double duration = 0;
  int width = 0;
  int streams = 0;
  bool decoded = false;
};

PlainProbe plainProbe(const QByteArray& path) {
  PlainProbe out;
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.constData(), nullptr, nullptr) < 0) return out;
  if (avformat_find_stream_info(ctx, nullptr) >= 0) {
    out.streams = int(ctx->nb_streams);
    if (ctx->duration > 0) out.duration = double(ctx->duration) / AV_TIME_BASE;
    const AVCodec* codec = nullptr;
    const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* decoder = video >= 0 ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, ctx->streams[video]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
      AVPacket* packet = av_packet_alloc();
      AVFrame* frame = av_frame_alloc();
      while (!out.decoded && av_read_frame(ctx, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(decoder, packet) >= 0 &&
            avcodec_receive_frame(decoder, frame) == 0) {
          out.decoded = true;
          out.width = frame->width;
        }
        av_packet_unref(packet);
      }
      if (!out.decoded && avcodec_send_packet(decoder, nullptr) >= 0 &&
          avcodec_receive_frame(decoder, frame) == 0) {
        out.decoded = true;
        out.width = frame->width;
      }
      av_frame_free(&frame);
      av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&ctx);
  return out;
}

// The peer over every file, 8 threads; false unless every file read right.
bool peerOnce(const QList<QByteArray>& paths) {
  std::vector<PlainProbe> results(paths.size());
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kAtOnce; ++t)
    threads.emplace_back([&] {
      for (int i = next++; i < paths.size(); i = next++) results[i] = plainProbe(paths[i]);
    });
  for (std::thread& t : threads) t.join();
  return std::all_of(results.begin(), results.end(), [](const PlainProbe& r) {
    return r.decoded && r.streams == 2 && std::abs(r.duration - 2) <= 0.1 && r.width == 640;
  });
}

QList<QByteArray> peerPaths() {
  QList<QByteArray> paths;
  for (const QUrl& url : files()) paths << QFile::encodeName(url.toLocalFile());
  return paths;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Import_Ours(benchmark::State& state) {
  if (folder().isEmpty()) return state.SkipWithError("ffmpeg could not make the folder");
  std::vector<double> stalls;
  for (auto _ : state) {
    double stall = 0;
    if (!importOnce(stall))
      return state.SkipWithError("the import did not add 2,000 correct items");
    stalls.push_back(stall);
  }
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
  state.counters["median_stall_ms"] = median(stalls);
  state.SetLabel(BenchMedia::loadLabel());
}

void Import_LibavformatPeer(benchmark::State& state) {
  if (folder().isEmpty()) return state.SkipWithError("ffmpeg could not make the folder");
  const QList<QByteArray> paths = peerPaths();
  for (auto _ : state)
    if (!peerOnce(paths))
      return state.SkipWithError("the plain probe did not read every file right");
  state.counters["files_per_s"] =
      benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(BenchMedia::loadLabel());
}

// Ours and the peer in turns (the order swapped every round), so a change of
// the machine's load falls on both: each one's rate over its own time, and
// ratio = ours / peer.
void Import_Alternating(benchmark::State& state) {
  if (folder().isEmpty()) return state.SkipWithError("ffmpeg could not make the folder");
  const QList<QByteArray> paths = peerPaths();
  double oursSeconds = 0, peerSeconds = 0;
  std::vector<double> stalls;
  int round = 0;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      QElapsedTimer clock;
      clock.start();
      if ((turn + round) % 2 == 0) {
        double stall = 0;
        if (!importOnce(stall))
          return state.SkipWithError("the import did not add 2,000 correct items");
        oursSeconds += clock.nsecsElapsed() / 1e9;
        stalls.push_back(stall);
      } else {
        if (!peerOnce(paths))
          return state.SkipWithError("the plain probe did not read every file right");
        peerSeconds += clock.nsecsElapsed() / 1e9;
      }
    }
    ++round;
  }
  const double rounds = double(state.iterations());
  state.counters["ours_files_per_s"] = kFiles * rounds / oursSeconds;
  state.counters["peer_files_per_s"] = kFiles * rounds / peerSeconds;
  state.counters["ratio"] = peerSeconds / oursSeconds;
  state.counters["max_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
  state.counters["median_stall_ms"] = median(stalls);
  state.SetLabel(BenchMedia::loadLabel());
}

BENCHMARK(Import_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Import_LibavformatPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Import_Alternating)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
