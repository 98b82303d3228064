// Cases of MotionRenderBench for the drawn layer kinds, on 2 cores and all:
// - shapeDocument: ms per frame (warm: the shapes rasterised once) of a
//   1080p document of 50 shapes and paths (gradients, outlines, shadows,
//   paths drawing on) under grain and glow, and without them;
// - keyOurs / keyFfmpeg: keying a 1080p picture with the keying cube,
//   against the ffmpeg command's chromakey filter over the same picture
//   repeated (its own "-benchmark" rtime per frame, the RGB input turned
//   to YUV inside its graph as ours turns nothing); the counters
//   "msPerFrame" of the pair give the ratio;
// - hitTargets: MotionHitTest::targets() for 10 motion clips of 8 layers
//   each at 1080p, on the calling (main) thread.
// Every case checks its result before its time counts.

#include "Engine/MotionRenderer/ChromaKey.h"
#include "Engine/MotionRenderer/MotionHitTest.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "support/ComposeSources.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>

#include <cmath>
#include <fstream>

#include <benchmark/benchmark.h>

namespace {

using namespace ComposeSources;

const QSize kHD(1920, 1080);

MotionAnimation ramp(MotionAnimation::Property property, double from, double to, double end) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.endSec = end;
  return a;
}

// 30 rects and circles drifting across, 20 paths drawing on.
MotionSpec shapeDocument() {
  MotionSpec spec;
  spec.durationSeconds = 4;
  spec.background = QStringLiteral("#101820");
  for (int i = 0; i < 30; ++i) {
    MotionLayer l;
    l.kind = i % 3 == 0 ? MotionLayer::Kind::circle : MotionLayer::Kind::rect;
    l.sizeRel = 0.04 + 0.004 * (i % 7);
    if (i % 2) l.heightRel = 0.05;
    l.colorHex = QStringLiteral("#%1").arg(0x305080 + i * 0x050301, 6, 16, QChar('0'));
    if (i % 4 == 0) l.gradientColorHex = QStringLiteral("#F0A030");
    if (i % 5 == 0) l.strokeColorHex = QStringLiteral("#FFFFFF");
    if (i % 6 == 0) l.shadowColorHex = QStringLiteral("#000000");
    l.y = 0.1 + 0.027 * i;
    l.animations = {ramp(MotionAnimation::Property::x, 0.1, 0.9, 4),
                    ramp(MotionAnimation::Property::rotation, 0, 90, 4)};
    spec.layers.append(l);
  }
  for (int i = 0; i < 20; ++i) {
    MotionLayer l;
    l.kind = MotionLayer::Kind::path;
    QList<QList<double>> points;
    for (int k = 0; k < 6; ++k)
      points.append({0.05 + 0.18 * k, 0.05 + 0.045 * i + 0.03 * std::sin(k + i)});
    l.points = points;
    l.colorHex = QStringLiteral("#E0E8F0");
    l.strokeWidthRel = 0.003;
    l.animations = {ramp(MotionAnimation::Property::trim, 0, 1, 3)};
    spec.layers.append(l);
  }
  spec.surface = MotionSurface{};
  spec.surface->grain = 0.4;
  spec.surface->glow = 0.5;
  return spec;
}

void shapeDocumentFrames(benchmark::State& state) {
  const cpu_set_t before = bindCores(int(state.range(0)));
  MotionSpec spec = shapeDocument();
  if (state.range(1) == 0) spec.surface.reset();
  const std::optional<QImage> reference = MotionRenderer::image(spec, 1.5, kHD, true, {});
  if (!reference || qAlpha(reference->pixel(960, 540)) != 255 ||
      (spec.surface && reference->pixel(960, 540) == reference->pixel(961, 540))) {
    state.SkipWithError("the reference frame is not drawn, or shows no grain");
    restoreCores(before);
    return;
  }
  int64_t frames = 0;
  qint64 spent = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    // The render alone is timed; the comparison follows it.
    clock.start();
    const std::optional<QImage> frame = MotionRenderer::image(spec, 1.5, kHD, true, {});
    spent += clock.nsecsElapsed();
    state.PauseTiming();
    const bool same = frame && *frame == *reference;
    state.ResumeTiming();
    if (!same) {
      state.SkipWithError("a frame differs from the reference");
      break;
    }
    ++frames;
  }
  state.counters["msPerFrame"] = frames > 0 ? double(spent) / 1e6 / double(frames) : 0;
  state.counters["load1"] = [] {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
  }();
  restoreCores(before);
}

// A 1080p green-screen picture: a graded green backdrop and a subject.
QImage greenScreen() {
  QImage image(kHD, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < kHD.height(); ++y)
    for (int x = 0; x < kHD.width(); ++x)
      image.setPixel(x, y, qRgb(10 + x * 10 / 1920, 220 + y * 30 / 1080, 30 + x * 10 / 1920));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xd0, 0x60, 0x40));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(700, 540), 300, 400);
  p.setBrush(QColor(0x30, 0x40, 0xc0));
  p.drawRect(QRectF(1100, 200, 500, 700));
  return image;
}

double keyedShare(const QImage& image) {
  qint64 keyed = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) keyed += qAlpha(image.pixel(x, y)) < 128;
  return double(keyed) / (double(image.width() / 4) * (image.height() / 4));
}

void keyOurs(benchmark::State& state) {
  const cpu_set_t before = bindCores(int(state.range(0)));
  const QImage picture = greenScreen();
  const QColor key(0x0c, 0xf0, 0x2a);
  const double share = keyedShare(ChromaKey::apply(picture, key));
  if (share < 0.4 || share > 0.8) {
    state.SkipWithError("the key takes out the wrong area");
    restoreCores(before);
    return;
  }
  int64_t frames = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    const QImage keyed = ChromaKey::apply(picture, key);
    benchmark::DoNotOptimize(keyed.constBits());
    ++frames;
  }
  state.counters["msPerFrame"] = double(clock.nsecsElapsed()) / 1e6 / double(frames);
  restoreCores(before);
}

// The picture as raw RGBA frames for ffmpeg, made once.
QString rawGreenScreen(int frames) {
  const QString path = QDir::tempPath() + QStringLiteral("/qor-bench/greenscreen-1080p.rgba");
  const qint64 bytes = qint64(kHD.width()) * kHD.height() * 4;
  if (QFile(path).size() == bytes * frames) return path;
  QDir().mkpath(QDir::tempPath() + QStringLiteral("/qor-bench"));
  const QImage rgba = greenScreen().convertToFormat(QImage::Format_RGBA8888);
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return QString();
  for (int i = 0; i < frames; ++i) f.write(reinterpret_cast<const char*>(rgba.constBits()), bytes);
  return path;
}

void keyFfmpeg(benchmark::State& state) {
  constexpr int kRawFrames = 60;
  const QString raw = rawGreenScreen(kRawFrames);
  if (raw.isEmpty()) {
    state.SkipWithError("no raw picture");
    return;
  }
  const cpu_set_t before = bindCores(int(state.range(0)));
  const QString threads = state.range(0) > 0 ? QString::number(state.range(0)) : "0";
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(
        "ffmpeg",
        {"-hide_banner", "-benchmark", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", "1920x1080",
         "-r", "30", "-i", raw, "-filter_threads", threads, "-vf",
         "format=yuva444p,chromakey=color=0x0CF02A:similarity=0.12:blend=0.05", "-f", "null", "-"});
    ffmpeg.waitForFinished(-1);
    const std::optional<GraphRun> run = parseGraphRun(ffmpeg.readAll());
    if (ffmpeg.exitCode() != 0 || !run || run->frames != kRawFrames) {
      state.SkipWithError("chromakey failed or lacks frames");
      break;
    }
    state.SetIterationTime(run->seconds);
    seconds += run->seconds;
    frames += run->frames;
  }
  state.counters["msPerFrame"] = frames > 0 ? seconds * 1000 / double(frames) : 0;
  restoreCores(before);
}

// 10 clips on 10 tracks, each 8 layers (rects, circles, a repeated rect, a
// path, a group of two), all active at 1 s.
QList<MotionClip> tenClips() {
  QList<MotionClip> clips;
  for (int c = 0; c < 10; ++c) {
    MotionClip clip;
    clip.track = c;
    clip.spec.durationSeconds = 4;
    for (int i = 0; i < 5; ++i) {
      MotionLayer l;
      l.kind = i % 2 ? MotionLayer::Kind::circle : MotionLayer::Kind::rect;
      l.sizeRel = 0.05 + 0.01 * i;
      l.x = 0.1 + 0.08 * c;
      l.y = 0.1 + 0.18 * i;
      l.colorHex = QStringLiteral("#4080C0");
      if (i == 0) l.repeatCount = 4;
      clip.spec.layers.append(l);
    }
    MotionLayer path;
    path.kind = MotionLayer::Kind::path;
    path.points = QList<QList<double>>{{0.1, 0.9}, {0.9, 0.95}};
    clip.spec.layers.append(path);
    MotionLayer group;
    group.kind = MotionLayer::Kind::group;
    group.children.emplace(clip.spec.layers.mid(1, 2));
    clip.spec.layers.append(group);
    clip.spec.layers.append(clip.spec.layers[3]);
    clips.append(clip);
  }
  return clips;
}

void hitTargets(benchmark::State& state) {
  const QList<MotionClip> clips = tenClips();
  // Per clip: 5 shapes (one repeated), 2 in the group, 1 more shape.
  const qsizetype expected = 10 * 8;
  if (MotionHitTest::targets(clips, kHD, 1, {}).size() != expected) {
    state.SkipWithError("wrong number of targets");
    return;
  }
  for (auto _ : state) {
    const QList<MotionHitTest::Target> targets = MotionHitTest::targets(clips, kHD, 1, {});
    if (targets.size() != expected) {
      state.SkipWithError("wrong number of targets");
      break;
    }
  }
}

// Argument: cores (the first n this process may use; 0 = all).
// Arguments: cores (0 = all), with the finish (1) or without (0).
BENCHMARK(shapeDocumentFrames)
    ->ArgsProduct({{2, 0}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(keyOurs)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(keyFfmpeg)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(hitTargets)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
