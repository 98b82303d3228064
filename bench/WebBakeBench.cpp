// Web-layer bakes at 1080p: what one frame costs (seek, capture, PNG decode,
// ProRes 4444 encode) and our bake writer against the ffmpeg command
// encoding the same PNG frames to prores_ks 4444 with alpha.
//
//   cmake --build build/release --target WebBakeBench
//   taskset -c 0,1 build/release/bench/WebBakeBench
//
// Each run checks its output before its time counts: the captured frames
// show the moving block where the clock puts it, and both movies hold
// every frame. The load average is printed with the figures.
#include "Engine/WebMotion/BakeWriter.h"
#include "Engine/WebMotion/WebBake.h"
#include "Engine/WebMotion/WebPage.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace WebMotionBaker;

constexpr int kWidth = 1920, kHeight = 1080, kFrames = 30;

// A typical motion-graphics page: a gradient backdrop, large type, a block
// driven by the clock and a CSS entrance.
const char* kDocument = R"(<!doctype html><html><head><style>
  html, body { margin: 0; width: 1920px; height: 1080px; overflow: hidden }
  body { background: linear-gradient(135deg, #1b2a49, #5b2a86 60%, transparent) }
  h1 { position: absolute; left: 160px; top: 380px; font: 700 140px sans-serif; color: #f1ece5;
       animation: rise 1s ease-out both; margin: 0 }
  @keyframes rise { from { opacity: 0; transform: translateY(60px) } to { opacity: 1 } }
  #block { position: absolute; top: 800px; width: 120px; height: 120px; background: #ff3366;
           left: calc(var(--frame, 0) * 40px); border-radius: 24px }
</style></head><body><h1 data-qor-text="Title">Web layers, baked</h1><div id="block" data-qor="block"></div></body></html>)";

Job benchJob() {
  Job job;
  job.html = QString::fromUtf8(kDocument);
  job.width = kWidth;
  job.height = kHeight;
  job.fps = 30;
  job.duration = double(kFrames) / 30;
  return job;
}

bool blockAt(const QImage& image, int frame) {
  const int x = frame * 40 + 60;  // the block's middle
  return x < kWidth && qRed(image.pixel(x, 860)) > 240 && qAlpha(image.pixel(x, 860)) == 255;
}

void BM_BakeFrame1080p(benchmark::State& state) {
  QString error;
  auto browser = Web::DevToolsBrowser::start({}, &error);
  if (!browser) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  QTemporaryDir dir;
  for (auto _ : state) {
    state.PauseTiming();
    auto loaded = QCoro::waitFor(WebPage::load(*browser, benchJob(), {}));
    if (!std::holds_alternative<std::shared_ptr<WebPage>>(loaded)) {
      state.SkipWithError("the page did not load");
      return;
    }
    auto page = std::get<std::shared_ptr<WebPage>>(loaded);
    auto opened = BakeWriter::open(dir.filePath("bench.mov"), kWidth, kHeight, 30);
    auto writer = std::move(std::get<std::unique_ptr<BakeWriter>>(opened));
    state.ResumeTiming();
    double seekMs = 0, captureMs = 0, encodeMs = 0;
    QElapsedTimer t;
    for (int f = 0; f < kFrames; ++f) {
      t.start();
      if (QCoro::waitFor(page->seek(f / 30.0, f))) {
        state.SkipWithError("seek failed");
        return;
      }
      seekMs += t.nsecsElapsed() / 1e6;
      t.start();
      auto shot = QCoro::waitFor(page->snapshot());
      captureMs += t.nsecsElapsed() / 1e6;
      if (!std::holds_alternative<QImage>(shot) || !blockAt(std::get<QImage>(shot), f)) {
        state.SkipWithError("the frame does not show the block where the clock puts it");
        return;
      }
      t.start();
      if (writer->append(std::get<QImage>(shot), f)) {
        state.SkipWithError("encode failed");
        return;
      }
      encodeMs += t.nsecsElapsed() / 1e6;
    }
    t.start();
    if (writer->finish()) state.SkipWithError("finish failed");
    encodeMs += t.nsecsElapsed() / 1e6;
    state.counters["seek_ms_per_frame"] = seekMs / kFrames;
    state.counters["capture_decode_ms_per_frame"] = captureMs / kFrames;
    state.counters["encode_ms_per_frame"] = encodeMs / kFrames;
    state.counters["ms_per_frame"] = (seekMs + captureMs + encodeMs) / kFrames;
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_BakeFrame1080p)->Unit(benchmark::kMillisecond)->Iterations(2);

int frameCount(const QString& movie) {
  const QString probe = QStandardPaths::findExecutable("ffprobe");
  QProcess p;
  p.start(probe, {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                  "stream=nb_read_packets", "-of", "csv=p=0", movie});
  p.waitForFinished(60000);
  return p.readAllStandardOutput().trimmed().toInt();
}

// Our writer (PNG decode + BGRA → yuva444p10 + prores_ks 4444) against
// `ffmpeg -i %03d.png -c:v prores_ks -profile:v 4444 …` over the same PNG
// files on the same cores. Counter "ratio": ffmpeg's time over ours (above
// 1: ours is faster).
void BM_WriterAgainstFfmpeg(benchmark::State& state) {
  const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
  QString error;
  auto browser = Web::DevToolsBrowser::start({}, &error);
  if (ffmpeg.isEmpty() || !browser) {
    state.SkipWithError("ffmpeg and the headless browser are needed");
    return;
  }
  QTemporaryDir dir;
  {
    auto loaded = QCoro::waitFor(WebPage::load(*browser, benchJob(), {}));
    auto page = std::get<std::shared_ptr<WebPage>>(loaded);
    for (int f = 0; f < kFrames; ++f) {
      QCoro::waitFor(page->seek(f / 30.0, f));
      auto shot = QCoro::waitFor(page->snapshot());
      std::get<QImage>(shot).save(dir.filePath(QString::asprintf("%03d.png", f)), "PNG");
    }
  }
  browser.reset();
  double oursMs = 0, peerMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    {
      auto opened = BakeWriter::open(dir.filePath("ours.mov"), kWidth, kHeight, 30);
      auto writer = std::move(std::get<std::unique_ptr<BakeWriter>>(opened));
      for (int f = 0; f < kFrames; ++f) {
        const QImage image(dir.filePath(QString::asprintf("%03d.png", f)));
        if (image.isNull() || writer->append(image, f)) {
          state.SkipWithError("our writer failed");
          return;
        }
      }
      if (writer->finish()) state.SkipWithError("our writer failed");
    }
    oursMs = t.nsecsElapsed() / 1e6;
    t.start();
    QProcess peer;
    peer.start(ffmpeg, {"-hide_banner",
                        "-loglevel",
                        "error",
                        "-y",
                        "-threads",
                        "0",
                        "-framerate",
                        "30",
                        "-i",
                        dir.filePath("%03d.png"),
                        "-c:v",
                        "prores_ks",
                        "-profile:v",
                        "4444",
                        "-pix_fmt",
                        "yuva444p10le",
                        "-alpha_bits",
                        "16",
                        "-threads",
                        "0",
                        "-video_track_timescale",
                        "600",
                        dir.filePath("peer.mov")});
    peer.waitForFinished(-1);
    peerMs = t.nsecsElapsed() / 1e6;
    if (peer.exitCode() != 0 || frameCount(dir.filePath("ours.mov")) != kFrames ||
        frameCount(dir.filePath("peer.mov")) != kFrames) {
      state.SkipWithError("a movie does not hold every frame");
      return;
    }
    state.SetIterationTime(oursMs / 1000);
  }
  state.counters["ours_ms_per_frame"] = oursMs / kFrames;
  state.counters["ffmpeg_ms_per_frame"] = peerMs / kFrames;
  state.counters["ratio"] = peerMs / oursMs;
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_WriterAgainstFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// A whole bake of a 5 s 1080p document at 30 fps (150 frames) through the
// render loop with 1, 2 and 3 pages: wall time, ms per frame, and the share
// of the pages' and the writer's summed time spent seeking, capturing
// (screenshot and PNG decode), measuring and encoding.
void BM_Render5s1080p(benchmark::State& state) {
  const int pages = int(state.range(0));
  Job job = benchJob();
  job.duration = 5;
  job.html.replace("var(--frame, 0) * 40px", "var(--frame, 0) * 10px");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    job.html += QStringLiteral("<!-- %1 %2 -->").arg(pages).arg(n++);  // a fresh key each run
    state.ResumeTiming();
    RenderTimes times;
    QElapsedTimer t;
    t.start();
    auto r = QCoro::waitFor(render(job, {}, {}, {std::nullopt, pages, &times}));
    const double ms = t.nsecsElapsed() / 1e6;
    if (!std::holds_alternative<QString>(r)) {
      state.SkipWithError(std::get<BakeError>(r).errorDescription().toStdString().c_str());
      return;
    }
    if (frameCount(std::get<QString>(r)) != 150) {
      state.SkipWithError("the movie does not hold every frame");
      return;
    }
    state.counters["ms_per_frame"] = ms / 150;
    state.counters["wall_s"] = ms / 1000;
    const double sum = times.seekMs + times.captureMs + times.measureMs + times.encodeMs;
    state.counters["seek_share"] = times.seekMs / sum;
    state.counters["capture_share"] = times.captureMs / sum;
    state.counters["measure_share"] = times.measureMs / sum;
    state.counters["encode_share"] = times.encodeMs / sum;
    state.counters["capture_ms_per_frame"] = times.captureMs / 150;
    state.counters["encode_ms_per_frame"] = times.encodeMs / 150;
    state.PauseTiming();
    QFile::remove(std::get<QString>(r));
    state.ResumeTiming();
  }
  state.SetLabel(BenchMedia::loadLabel());
}
BENCHMARK(BM_Render5s1080p)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
