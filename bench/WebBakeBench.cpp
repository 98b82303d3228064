// Web-layer bakes at 1080p: the ways the browser can hand over a frame
// (PNG at its usual compression or compressed for speed, a begin-frame
// capture, lossless WebP, a capture clipped to the drawn area), what one
// frame costs (seek, capture, decode, ProRes 4444 encode), our bake writer
// against the ffmpeg command encoding the same PNG frames to prores_ks 4444
// with alpha, and whole bakes through the render loop with 1 to 3 pages.
//
//   cmake --build build/release --target WebBakeBench
//   taskset -c 6,7 build/release/bench/WebBakeBench
//
// Each run checks its output before its time counts: the captured frames
// show the moving block where the clock puts it, keep the page's alpha and,
// for every capture mode, the very pixels of the usual PNG capture; both
// movies hold every frame. The load average is printed with the figures.
#include "Engine/WebMotion/BakeWriter.h"
#include "Engine/WebMotion/WebBake.h"
#include "Engine/WebMotion/WebPage.h"
#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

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

// The backdrop fades out towards the bottom right corner: alpha is kept.
bool keepsAlpha(const QImage& image) {
  return qAlpha(image.pixel(4, 4)) == 255 && qAlpha(image.pixel(kWidth - 2, kHeight - 2)) < 16;
}

QByteArray pixelsDigest(const QImage& image) {
  const QImage p = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return QCryptographicHash::hash(QByteArrayView(p.constBits(), p.sizeInBytes()),
                                  QCryptographicHash::Sha1);
}

// A lower third on a transparent page: a bar with a title in the bottom
// third, sliding in with the clock; the rest of the page stays empty.
const char* kLowerThird = R"(<!doctype html><html><head><style>
  html, body { margin: 0; width: 1920px; height: 1080px; overflow: hidden; background: transparent }
  #bar { position: absolute; left: calc(var(--frame, 0) * 40px); top: 800px; width: 900px; height: 160px;
         background: linear-gradient(90deg, rgba(20, 30, 60, 0.92), rgba(20, 30, 60, 0.4));
         border-radius: 12px; font: 600 72px sans-serif; color: #fff; line-height: 160px; padding-left: 40px }
  #block { position: absolute; top: 800px; width: 120px; height: 120px; background: #ff3366;
           left: calc(var(--frame, 0) * 40px); border-radius: 24px }
</style></head><body><div id="bar">Ada Lovelace</div><div id="block"></div></body></html>)";

// The ways to capture a frame that were measured. Every one of them is
// lossless; JPEG and WebP below quality 100 are not and were left out.
struct CaptureMode {
  const char* name;
  bool lowerThird;  // the lower-third document instead of the full page
  bool beginFrame;  // a begin-frame-controlled page
  Web::CaptureOptions options;
};

Web::CaptureOptions captureOptions(const char* format, bool fast,
                                   std::optional<QRect> clip = std::nullopt) {
  Web::CaptureOptions o;
  o.format = QString::fromLatin1(format);
  o.quality = 100;
  o.optimizeForSpeed = fast;
  o.clip = clip;
  return o;
}

// The lower third's drawn area: the bar's rows, the whole width it slides
// over.
const QRect kLowerThirdArea(0, 800, kWidth, 160);

const CaptureMode kModes[] = {
    {"png", false, false, captureOptions("png", false)},
    {"png optimizeForSpeed", false, false, captureOptions("png", true)},
    {"beginFrame png", false, true, captureOptions("png", false)},
    {"beginFrame png optimizeForSpeed", false, true, captureOptions("png", true)},
    {"webp quality 100 (lossless)", false, false, captureOptions("webp", false)},
    {"lower third: png", true, false, captureOptions("png", false)},
    {"lower third: png optimizeForSpeed", true, false, captureOptions("png", true)},
    {"lower third: png optimizeForSpeed, clipped to the drawn area", true, false,
     captureOptions("png", true, kLowerThirdArea)},
};

// An encoded picture decoded by the ffmpeg command (straight BGRA), as a
// premultiplied image.
Web::WebResult<QImage> decodeWithFfmpeg(const QByteArray& encoded) {
  QTemporaryDir dir;
  const QString in = dir.filePath("frame.webp");
  QFile f(in);
  if (!f.open(QIODevice::WriteOnly) || f.write(encoded) != encoded.size())
    return {std::nullopt, "no temporary file"};
  f.close();
  QProcess p;
  p.start(QStandardPaths::findExecutable("ffmpeg"),
          {"-v", "error", "-i", in, "-f", "rawvideo", "-pix_fmt", "bgra", "-"});
  p.waitForFinished(60000);
  const QByteArray bgra = p.readAllStandardOutput();
  if (bgra.size() != qsizetype(kWidth) * kHeight * 4) return {std::nullopt, "ffmpeg failed"};
  QImage image(reinterpret_cast<const uchar*>(bgra.constData()), kWidth, kHeight, kWidth * 4,
               QImage::Format_ARGB32);
  return {image.convertToFormat(QImage::Format_ARGB32_Premultiplied), {}};
}

struct OpenPage {
  std::unique_ptr<Web::DevToolsBrowser> browser;
  std::unique_ptr<Web::HeadlessPage> page;
  QString error;
};

OpenPage openPage(const Job& job, bool beginFrame) {
  OpenPage out;
  Web::BrowserOptions options;
  options.beginFrameControl = beginFrame;
  out.browser = Web::DevToolsBrowser::start(options, &out.error);
  if (!out.browser) return out;
  Web::PageSetup setup;
  setup.size = QSize(job.width, job.height);
  setup.html = job.html;
  setup.startScript = runtimeScript(job);
  setup.beginFrameControl = beginFrame;
  Web::HeadlessPage::Opened opened =
      QCoro::waitFor(Web::HeadlessPage::open(*out.browser, std::move(setup)));
  if (!opened.page) {
    out.error = opened.error;
    return out;
  }
  const QString ready = QStringLiteral("window.__qorReady()");
  const Web::WebResult<QJsonValue> r = QCoro::waitFor(opened.page->evaluate(ready, true));
  if (!r.ok()) {
    out.error = r.error;
    return out;
  }
  out.page = std::move(opened.page);
  return out;
}

// Each capture mode on one page, 30 frames at 1080p: the capture (the
// browser's encoding and the pipe), our decode, and the encoded size. Each
// frame must show the block where the clock puts it, keep the alpha and
// have the very pixels of the usual PNG capture of the same frame, taken
// from another page before the run.
void BM_CaptureMode(benchmark::State& state) {
  const CaptureMode& mode = kModes[state.range(0)];
  state.SetLabel(std::string(mode.name) + ", " + BenchMedia::loadLabel());
  Job job = benchJob();
  if (mode.lowerThird) job.html = QString::fromUtf8(kLowerThird);
  auto seek = [](Web::HeadlessPage& page, int f) {
    const QString script = WebPage::seekScript(f / 30.0, f);
    return QCoro::waitFor(page.evaluate(script, true)).ok();
  };
  QList<QByteArray> reference;
  {
    OpenPage plain = openPage(job, false);
    if (!plain.page) {
      state.SkipWithError(plain.error.toStdString().c_str());
      return;
    }
    for (int f = 0; f < kFrames; ++f) {
      const Web::WebResult<QImage> shot = seek(*plain.page, f)
                                              ? QCoro::waitFor(plain.page->screenshot())
                                              : Web::WebResult<QImage>{};
      if (!shot.ok()) {
        state.SkipWithError("the reference capture failed");
        return;
      }
      QImage image = *shot.value;
      if (mode.options.clip) image = image.copy(*mode.options.clip);
      reference.append(pixelsDigest(image));
    }
  }
  OpenPage open = openPage(job, mode.beginFrame);
  if (!open.page) {
    state.SkipWithError(open.error.toStdString().c_str());
    return;
  }
  Web::HeadlessPage& page = *open.page;
  double captureMs = 0, decodeMs = 0, bytes = 0;
  int frames = 0;
  for (auto _ : state) {
    for (int f = 0; f < kFrames; ++f) {
      state.PauseTiming();
      const bool sought = seek(page, f);
      state.ResumeTiming();
      QElapsedTimer t;
      t.start();
      const Web::WebResult<QByteArray> encoded =
          sought ? QCoro::waitFor(page.capture(mode.options)) : Web::WebResult<QByteArray>{};
      captureMs += t.nsecsElapsed() / 1e6;
      if (!encoded.ok()) {
        state.SkipWithError(("the capture failed: " + encoded.error).toStdString().c_str());
        return;
      }
      t.start();
      Web::WebResult<QImage> image = Web::HeadlessPage::decode(*encoded.value);
      decodeMs += t.nsecsElapsed() / 1e6;
      bytes += encoded.value->size();
      ++frames;
      state.PauseTiming();
      // Qt has no WebP reader here: the ffmpeg command decodes it for the
      // check, and its decode time is not ours.
      if (!image.ok() && mode.options.format == QStringLiteral("webp")) {
        image = decodeWithFfmpeg(*encoded.value);
        decodeMs = 0;
      }
      const bool full = !mode.options.clip;
      if (!image.ok() || (full && !blockAt(*image.value, f)) ||
          (full && !mode.lowerThird && !keepsAlpha(*image.value))) {
        state.SkipWithError("the frame does not show the block where the clock puts it");
        return;
      }
      if (pixelsDigest(*image.value) != reference[f]) {
        const std::string why =
            "frame " + std::to_string(f) + "'s pixels differ from the usual PNG capture";
        state.SkipWithError(why.c_str());
        return;
      }
      state.ResumeTiming();
    }
  }
  state.counters["capture_ms_per_frame"] = captureMs / frames;
  state.counters["decode_ms_per_frame"] = decodeMs / frames;
  state.counters["ms_per_frame"] = (captureMs + decodeMs) / frames;
  state.counters["kB_per_frame"] = bytes / frames / 1024;
}
BENCHMARK(BM_CaptureMode)
    ->DenseRange(0, int(std::size(kModes)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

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
    double seekMs = 0, captureMs = 0, decodeMs = 0, encodeMs = 0;
    QElapsedTimer t;
    for (int f = 0; f < kFrames; ++f) {
      t.start();
      if (QCoro::waitFor(page->seek(f / 30.0, f))) {
        state.SkipWithError("seek failed");
        return;
      }
      seekMs += t.nsecsElapsed() / 1e6;
      t.start();
      auto encoded = QCoro::waitFor(page->capture());
      captureMs += t.nsecsElapsed() / 1e6;
      if (!std::holds_alternative<QByteArray>(encoded)) {
        state.SkipWithError("the capture failed");
        return;
      }
      t.start();
      auto shot = WebPage::decode(std::get<QByteArray>(encoded));
      decodeMs += t.nsecsElapsed() / 1e6;
      if (!std::holds_alternative<QImage>(shot) || !blockAt(std::get<QImage>(shot), f) ||
          !keepsAlpha(std::get<QImage>(shot))) {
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
    state.counters["capture_ms_per_frame"] = captureMs / kFrames;
    state.counters["decode_ms_per_frame"] = decodeMs / kFrames;
    state.counters["encode_ms_per_frame"] = encodeMs / kFrames;
    state.counters["ms_per_frame"] = (seekMs + captureMs + decodeMs + encodeMs) / kFrames;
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

// Our writer (PNG decode + BGRA → yuva444p10 + prores_ks 4444 at the
// finest fixed quantiser) against `ffmpeg -i %03d.png -c:v prores_ks
// -profile:v 4444 -q:v 1 …` over the same PNG files on the same cores. Counter "ratio": ffmpeg's
// time over ours (above 1: ours is faster).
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
                        "-q:v",
                        "1",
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

// Every frame of a 5 s bake (the block moving 10 px a frame), read back
// through the ffmpeg command in one pass: the block where the clock puts
// it, opaque, and the faded corner see-through. False at the first frame
// that is not, or when the movie holds fewer than `frames`.
bool movieShowsTheClock(const QString& movie, int frames) {
  const qsizetype size = qsizetype(kWidth) * kHeight * 4;
  QProcess p;
  p.start(QStandardPaths::findExecutable("ffmpeg"),
          {"-v", "error", "-i", movie, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  QByteArray rgba;
  int f = 0;
  auto fail = [&](const char* why) {
    std::fprintf(stderr, "frame %d: %s\n", f, why);
    p.kill();
    p.waitForFinished(10000);
    return false;
  };
  for (; f < frames; ++f) {
    while (rgba.size() < size && (p.bytesAvailable() > 0 || p.waitForReadyRead(120000)))
      rgba += p.read(size - rgba.size());
    if (rgba.size() < size) return fail("missing");
    auto at = [&](int x, int y) {
      return reinterpret_cast<const uchar*>(rgba.constData()) + (qsizetype(y) * kWidth + x) * 4;
    };
    const uchar* block = at(f * 10 + 60, 860);
    // #ff3366 through ProRes and back, give or take the colour conversion.
    if (block[0] < 220 || block[1] > 90 || block[3] < 250) return fail("no block");
    if (at(4, 4)[3] < 250 || at(kWidth - 2, kHeight - 2)[3] > 16) return fail("alpha lost");
    rgba.clear();
  }
  p.waitForFinished(120000);
  return true;
}

// A whole bake of a 5 s 1080p document at 30 fps (150 frames) through the
// render loop with 1, 2 and 3 pages: wall time, ms per frame, and the share
// of the summed time of every frame's steps spent seeking, capturing (the
// browser's encoding and the pipe), measuring, decoding and encoding. The
// decoding and encoding run beside the pages' work, so the shares say
// where the work goes, not the wall time. The movie is checked for every
// frame, and every frame for the block where the clock puts it and for
// the page's alpha.
void BM_Render5s1080p(benchmark::State& state) {
  const int pages = int(state.range(0));
  Job job = benchJob();
  job.duration = 5;
  job.html.replace("var(--frame, 0) * 40px", "var(--frame, 0) * 10px");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    job.html += QStringLiteral("<!-- %1 %2 -->").arg(pages).arg(n++);  // a fresh key each run
    QFile::remove(moviePath(job));  // left by an earlier run of the benchmark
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
    state.PauseTiming();
    if (frameCount(std::get<QString>(r)) != 150 || !movieShowsTheClock(std::get<QString>(r), 150)) {
      state.SkipWithError("the movie does not hold every frame where the clock puts it");
      return;
    }
    state.ResumeTiming();
    state.counters["ms_per_frame"] = ms / 150;
    state.counters["wall_s"] = ms / 1000;
    const double sum =
        times.seekMs + times.captureMs + times.measureMs + times.decodeMs + times.encodeMs;
    state.counters["seek_share"] = times.seekMs / sum;
    state.counters["capture_share"] = times.captureMs / sum;
    state.counters["measure_share"] = times.measureMs / sum;
    state.counters["decode_share"] = times.decodeMs / sum;
    state.counters["encode_share"] = times.encodeMs / sum;
    state.counters["capture_ms_per_frame"] = times.captureMs / 150;
    state.counters["decode_ms_per_frame"] = times.decodeMs / 150;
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
