// Which codec proxies should use when every decode runs on the processor:
// the proxy transcode (the service's own path, ProxyTranscode::run: decode,
// turn and scale, encode, check, rename) from a 4K H.264 source (3840×2160,
// 30 fps, 8 s) to 1920×1080, and then decoding that proxy from start to
// end, for three encoders:
//
//   transcode/<codec>/<cores>  source pictures per second made into a proxy.
//       Counter "fps".
//   decode/<codec>/<cores>     proxy pictures decoded per second
//       (SampleDecoder, as the preview's streams decode). Counter "fps".
//
// <codec>: 0 libx264 ("veryfast", tuned for fast decoding; what the
// service writes), 1 libx265 (the same preset and tuning), 2 ProRes 422
// Proxy (prores_ks). The same rate (0.2 bits per pixel per picture), key
// picture interval (0.25 s) and no B-frames for the two that take them.
// <cores>: 2, or 0 for all (sched_setaffinity within the process's own
// cores, inherited by the codecs' threads). Before its time counts, each
// transcode is checked: the proxy holds every source picture at 1920×1080.

#include "Platform/Media/AssetCache.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Media/SampleDecoder.h"
#include "support/ComposeSources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

constexpr int kSourceFrames = 240;

QString workFolder() {
  const QString dir = QDir::tempPath() + QStringLiteral("/qor-proxy-bench");
  QDir().mkpath(dir);
  return dir;
}

// The 4K source, made once and kept between runs.
QString source() {
  static const QString path = [] {
    const QString out = workFolder() + QStringLiteral("/uhd-8s.mp4");
    if (QFile::exists(out)) return out;
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
            {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
             "testsrc2=size=3840x2160:rate=30", "-t", "8", "-c:v", "libx264", "-preset", "fast",
             "-b:v", "60M", "-pix_fmt", "yuv420p", out});
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? out : QString();
  }();
  return path;
}

ProxyTranscode::Plan::Encoder encoder(int codec) {
  ProxyTranscode::Plan::Encoder e;
  if (codec == 1) e.codec = VideoCodec::hevc;
  if (codec == 2) {
    e.codec = VideoCodec::prores;
    e.profile = QStringLiteral("proxy");
  }
  return e;
}

QString proxyPath(int codec) { return workFolder() + QStringLiteral("/proxy-%1.mov").arg(codec); }

// Decodes the whole proxy; the picture count, or −1 when it fails.
int decodeAll(const QString& path, int threads) {
  const MediaAssetPtr asset = AssetCache::asset(QUrl::fromLocalFile(path));
  const auto tracks = asset->tracks(MediaType::video);
  if (!tracks || tracks.value().isEmpty()) return -1;
  SampleDecoder::Options o;
  o.threads = threads;
  SampleDecoder decoder(path, tracks.value().front().streamIndex, o);
  if (!decoder.seek(SampleDecoder::Lane::forward, 0)) return -1;
  int frames = 0;
  for (;;) {
    const SampleDecoder::Result r = decoder.next(SampleDecoder::Lane::forward);
    if (r.status == SampleDecoder::Status::end) return frames;
    if (r.status == SampleDecoder::Status::failed) return -1;
    if (frames == 0 && r.picture.frame.size() != QSize(1920, 1080)) return -1;
    ++frames;
  }
}

void transcode(benchmark::State& state) {
  const int codec = int(state.range(0));
  const int cores = int(state.range(1));
  if (source().isEmpty()) {
    state.SkipWithError("ffmpeg could not make the source");
    return;
  }
  const cpu_set_t before = ComposeSources::bindCores(cores);
  auto planned = ProxyTranscode::plan(source(), {{proxyPath(codec), 1920}});
  if (!std::holds_alternative<ProxyTranscode::Plan>(planned)) {
    state.SkipWithError("no plan");
    ComposeSources::restoreCores(before);
    return;
  }
  ProxyTranscode::Plan plan = std::get<ProxyTranscode::Plan>(planned);
  plan.encoder = encoder(codec);
  ProxyTranscode::Hooks hooks;
  hooks.threads = cores;
  int64_t frames = 0;
  for (auto _ : state) {
    int made = 0;
    hooks.beforeFrame = [&made] { ++made; };
    if (const auto failure = ProxyTranscode::run(plan, hooks)) {
      state.SkipWithError(failure->description().toStdString().c_str());
      break;
    }
    state.PauseTiming();
    // Checked before the time counts: every source picture, at 1920×1080.
    const int decoded = decodeAll(proxyPath(codec), cores);
    state.ResumeTiming();
    if (decoded != kSourceFrames) {
      state.SkipWithError("the proxy does not hold every source picture");
      break;
    }
    frames += kSourceFrames;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  ComposeSources::restoreCores(before);
}

void decode(benchmark::State& state) {
  const int codec = int(state.range(0));
  const int cores = int(state.range(1));
  if (!QFile::exists(proxyPath(codec))) {
    state.SkipWithError("run transcode/<codec> first (same run)");
    return;
  }
  const cpu_set_t before = ComposeSources::bindCores(cores);
  int64_t frames = 0;
  for (auto _ : state) {
    AssetCache::invalidate({QUrl::fromLocalFile(proxyPath(codec))});
    const int decoded = decodeAll(proxyPath(codec), cores);
    if (decoded != kSourceFrames) {
      state.SkipWithError("the proxy does not decode");
      break;
    }
    frames += decoded;
  }
  state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  ComposeSources::restoreCores(before);
}

// Arguments: codec (0 libx264, 1 libx265, 2 ProRes Proxy), cores (0 = all).
BENCHMARK(transcode)
    ->ArgsProduct({{0, 1, 2}, {2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(decode)
    ->ArgsProduct({{0, 1, 2}, {2, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
