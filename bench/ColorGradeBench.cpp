// The primary grade on 1080p and 540p frames (argument: frame height), in
// milliseconds per frame:
//  - neutral: a grade with nothing to do (the fast path);
//  - lut: a 33-point LUT alone on the float picture, and ffmpegLut3d, the
//    ffmpeg command's lut3d filter (trilinear) on the same picture and cube,
//    timed by its own "rtime" over 30 frames less a run of the same command
//    without the filter, so both count the cube lookup alone;
//  - full: camera log input, exposure, wheels, film print, LUT and skin
//    protection, with warm caches and with every grade cube cache emptied
//    before each frame (cold; the camera log cubes are built once per
//    process by design and stay).
//  - effects: the clip effect stack grain + halation + chromatic
//    aberration + vignette + a blur masked to a colour range (the sky
//    blue of the picture), with warm caches and with the colour-key cubes
//    emptied before each frame (cold);
//  - ffmpegEffects: the ffmpeg command doing the same work on the same
//    picture (the chain is in ffmpegEffectChain below and in
//    bench/HISTORY.md): noise, a glow (highlights stretched, tinted,
//    gblur, blend=screen), rgbashift, vignette and the masked blur (the
//    frame softened by gblur, colorkey, the key's alpha as a feathered
//    matte, alphamerge + premultiply + gblur on all four planes +
//    unpremultiply, which is the blur of only what lies under the matte,
//    and maskedmerge through the matte), timed by its "rtime" over 30
//    frames less the same command without the chain; in the same run our
//    stack is timed over the same frames, and the counters give both and
//    the ratio ffmpeg / ours (above 1: ours is faster). effectsPlain is
//    our stack through the straightforward stages the faster ones must
//    match (ClipEffectRenderer::setPlainStages).
// Each benchmark checks its output before its time counts. The load
// average at the start is in the context ("loadavg").
//
// Goal: full grade at 540p within 33 ms per clip on 4 cores; the LUT alone
// at least as fast as lut3d; the effect stack at 540p within 33 ms on 4
// cores and at least 0.8 × the ffmpeg chain's speed.

#include "Engine/Effects/ClipEffectRenderer.h"
#include "Engine/Effects/ColorGrade.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Effects/EffectMatte.h"
#include "Engine/Effects/EffectStages.h"
#include "Engine/Effects/GradeCubes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A busy picture: gradients in every channel and a skin-toned band.
Pixels::FloatImage picture(int height) {
  const int width = height * 16 / 9;
  Pixels::FloatImage im(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      const bool skin = y > height / 3 && y < height / 2;
      im.rgb[0][i] = skin ? 0.8f : float(x) / float(width);
      im.rgb[1][i] = skin ? 0.6f : float(y) / float(height);
      im.rgb[2][i] = skin ? 0.45f : float((x ^ y) & 255) / 255.0f;
    }
  return im;
}

GradeSettings fullGrade() {
  GradeSettings g;
  g.input = CameraLog::slog3;
  g.exposure = 0.4;
  g.temperature = 10;
  g.wheels.shadows = {0, 4, 10};
  g.wheels.highlights = {10, 4, 0};
  g.contrast = 20;
  g.saturation = 10;
  g.lutName = QStringLiteral("Teal & Orange");
  g.lutMix = 80;
  g.skinProtect = 60;
  return g;
}

// Values may leave 0...1 between steps (exposure lifts the corrected
// picture that skin protection shows), but never become NaN or infinite.
bool finite(const Pixels::FloatImage& im) {
  for (const auto& plane : im.rgb)
    for (float v : plane)
      if (!std::isfinite(v)) return false;
  return true;
}

void neutral(benchmark::State& state) {
  const Pixels::FloatImage source = picture(int(state.range(0)));
  Pixels::FloatImage im = source;
  ColorGrade::apply(GradeSettings{}, im);
  if (!(im == source)) {
    state.SkipWithError("a neutral grade changed the picture");
    return;
  }
  for (auto _ : state) {
    ColorGrade::apply(GradeSettings{}, im);
    benchmark::DoNotOptimize(im.rgb[0].data());
  }
}

void lut(benchmark::State& state) {
  CubeLUT::registerBuiltIns();
  const Pixels::FloatImage source = picture(int(state.range(0)));
  GradeSettings g;
  g.lutName = QStringLiteral("Warm Film");
  // Check: a picture of lattice points comes out as the cube's entries.
  {
    const CubeLUT::LUT look = *CubeLUT::named(*g.lutName);
    Pixels::FloatImage grey(33, 1);
    for (int i = 0; i < 33; ++i)
      for (auto& plane : grey.rgb) plane[size_t(i)] = float(i) / 32;
    ColorGrade::apply(g, grey);
    for (int i = 0; i < 33; ++i) {
      const qsizetype e = (qsizetype(i) * 33 * 33 + i * 33 + i) * 4;
      if (std::abs(grey.rgb[0][size_t(i)] - look.data.at(e)) > 1e-5f) {
        state.SkipWithError("the LUT did not give the cube's entries");
        return;
      }
    }
  }
  Pixels::FloatImage im;
  for (auto _ : state) {
    state.PauseTiming();
    im = source;
    state.ResumeTiming();
    ColorGrade::apply(g, im);
    benchmark::DoNotOptimize(im.rgb[0].data());
  }
}

// ffmpeg's "rtime" of the command, or a negative number.
double ffmpegSeconds(const QStringList& args, int* frames) {
  QProcess p;
  p.start(QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-benchmark", "-nostdin"} + args);
  if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
  const QString err = QString::fromUtf8(p.readAllStandardError());
  const auto rtime = QRegularExpression(QStringLiteral("rtime=([0-9.]+)s")).match(err);
  const auto count = QRegularExpression(QStringLiteral("frame=\\s*([0-9]+)")).globalMatch(err);
  *frames = 0;
  for (auto it = count; it.hasNext();) *frames = it.next().captured(1).toInt();
  return rtime.hasMatch() ? rtime.captured(1).toDouble() : -1;
}

void ffmpegLut3d(benchmark::State& state) {
  CubeLUT::registerBuiltIns();
  const int height = int(state.range(0));
  const int width = height * 16 / 9;
  QTemporaryDir dir;
  // The same picture and the same cube as `lut`.
  const Pixels::FloatImage source = picture(height);
  QByteArray raw;
  raw.reserve(qsizetype(width) * height * 3);
  for (size_t i = 0; i < source.pixels(); ++i)
    for (int c = 0; c < 3; ++c) raw += char(std::lround(source.rgb[size_t(c)][i] * 255));
  QFile frame(dir.filePath(QStringLiteral("frame.rgb")));
  if (!frame.open(QIODevice::WriteOnly) || frame.write(raw) != raw.size()) {
    state.SkipWithError("could not write the picture");
    return;
  }
  frame.close();
  const CubeLUT::LUT look = *CubeLUT::named(QStringLiteral("Warm Film"));
  QByteArray cube = "LUT_3D_SIZE 33\n";
  for (qsizetype e = 0; e < look.data.size(); e += 4)
    cube += QByteArray::number(look.data.at(e), 'f', 7) + ' ' +
            QByteArray::number(look.data.at(e + 1), 'f', 7) + ' ' +
            QByteArray::number(look.data.at(e + 2), 'f', 7) + '\n';
  QFile cubeFile(dir.filePath(QStringLiteral("look.cube")));
  if (!cubeFile.open(QIODevice::WriteOnly) || cubeFile.write(cube) != cube.size()) {
    state.SkipWithError("could not write the cube");
    return;
  }
  cubeFile.close();
  constexpr int kFrames = 30;
  const QString threads = QString::number(QThread::idealThreadCount());
  auto run = [&](const QString& filters, int* frames) {
    return ffmpegSeconds({"-threads", threads, "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                          QStringLiteral("%1x%2").arg(width).arg(height), "-stream_loop",
                          QString::number(kFrames - 1), "-i", frame.fileName(), "-filter_threads",
                          threads, "-vf", filters, "-f", "null", "-"},
                         frames);
  };
  const QString lut3d =
      QStringLiteral("format=gbrpf32le,lut3d=file='%1':interp=trilinear").arg(cubeFile.fileName());
  for (auto _ : state) {
    int withFrames = 0;
    int withoutFrames = 0;
    const double with = run(lut3d, &withFrames);
    const double without = run(QStringLiteral("format=gbrpf32le"), &withoutFrames);
    if (with < 0 || without < 0 || withFrames != kFrames || withoutFrames != kFrames) {
      state.SkipWithError("ffmpeg did not filter every frame");
      return;
    }
    state.SetIterationTime(std::max(with - without, 0.0) / kFrames);
  }
}

void full(benchmark::State& state, bool cold) {
  CubeLUT::registerBuiltIns();
  const Pixels::FloatImage source = picture(int(state.range(0)));
  const GradeSettings g = fullGrade();
  Pixels::FloatImage im = source;
  const ColorGrade::Steps steps = ColorGrade::apply(g, im);
  if (!steps.lookRan || !steps.skinProtected || im == source || !finite(im)) {
    state.SkipWithError("the full grade did not run every step");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    im = source;
    if (cold) {
      ColorCubeCache::clear();
      FilmPrintCube::clear();
    }
    state.ResumeTiming();
    ColorGrade::apply(g, im);
    benchmark::DoNotOptimize(im.rgb[0].data());
  }
}

// The stack of the effects benchmark; its blur is masked to the picture's
// blue-dominant areas (the `picture` gradient's sky).
QList<ClipEffect> effectStack() {
  ClipEffect grain = ClipEffect::make(ClipEffect::Kind::grain);
  grain.grain = GrainSettings{30, 1, 60};
  ClipEffect halation = ClipEffect::make(ClipEffect::Kind::halation);
  halation.glow = GlowSettings{};
  ClipEffect chroma = ClipEffect::make(ClipEffect::Kind::chromaAb);
  chroma.chromaAb = ChromaAbSettings{};
  ClipEffect vignette = ClipEffect::make(ClipEffect::Kind::vignette);
  vignette.vignette = VignetteSettings{};
  ClipEffect blur = ClipEffect::make(ClipEffect::Kind::blur);
  blur.blurRadius = 8;
  blur.mask = EffectMask{};
  blur.mask->kind = EffectMask::Kind::colorRange;
  blur.mask->hue = 220;
  blur.mask->hueRange = 40;
  blur.mask->feather = 0.08;
  return {grain, halation, chroma, vignette, blur};
}

// The stack changed the picture, stayed finite and darkened the bright
// bottom-right corner.
bool effectsLookRight(const Pixels::FloatImage& source, const Pixels::FloatImage& out) {
  if (out == source || !finite(out)) return false;
  const size_t corner = source.pixels() - 1;
  return out.rgb[1][corner] < source.rgb[1][corner] - 0.2f;
}

void effects(benchmark::State& state, bool cold) {
  const Pixels::FloatImage source = picture(int(state.range(0)));
  const QList<ClipEffect> stack = effectStack();
  Pixels::FloatImage im = source;
  ClipEffectRenderer::apply(stack, im, 1.0);
  if (!effectsLookRight(source, im)) {
    state.SkipWithError("the effect stack did not draw as it should");
    return;
  }
  // How much of the frame the masked blur works on: its matte's box, keyed
  // on the frame as the earlier entries leave it.
  {
    Pixels::FloatImage before = source;
    ClipEffectRenderer::apply(stack.mid(0, stack.size() - 1), before, 1.0);
    const auto matte = ClipEffectRenderer::matte(
        *stack.last().mask, QSize(before.width, before.height), nullptr, &before);
    const EffectStages::MatteBox box =
        matte ? EffectStages::matteBox(*matte, before.width, before.height)
              : EffectStages::MatteBox{};
    state.counters["matte_box_share"] =
        double(box.right - box.left) * (box.bottom - box.top) / double(before.pixels());
  }
  for (auto _ : state) {
    state.PauseTiming();
    im = source;
    if (cold) ColorCubeCache::clear();
    state.ResumeTiming();
    ClipEffectRenderer::apply(stack, im, 1.0);
    benchmark::DoNotOptimize(im.rgb[0].data());
  }
}

// One entry of the stack alone (second argument: its place), warm caches:
// where the stack's time goes.
void effectStage(benchmark::State& state) {
  const Pixels::FloatImage source = picture(int(state.range(0)));
  const QList<ClipEffect> stack = {effectStack().at(int(state.range(1)))};
  Pixels::FloatImage im = source;
  ClipEffectRenderer::apply(stack, im, 1.0);
  if (im == source || !finite(im)) {
    state.SkipWithError("the entry did not draw");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    im = source;
    state.ResumeTiming();
    ClipEffectRenderer::apply(stack, im, 1.0);
    benchmark::DoNotOptimize(im.rgb[0].data());
  }
}

void effectsWarm(benchmark::State& state) { effects(state, false); }
void effectsPlain(benchmark::State& state) {
  ClipEffectRenderer::setPlainStages(true);
  effects(state, false);
  ClipEffectRenderer::setPlainStages(false);
}
void effectsCold(benchmark::State& state) { effects(state, true); }

// The ffmpeg command's chain for the effect stack, entry by entry in the
// stack's order on a planar RGB frame `height` lines high.
QString ffmpegEffectChain(int height) {
  const double k = height / 1080.0;
  const auto px = [&](double v) { return QString::number(v * k, 'f', 2); };
  return QStringLiteral(
             // Grain: ±0.16 × 0.3 of full scale, moving with time.
             "noise=alls=12:allf=t,"
             // Halation: highlights above 0.75 stretched back to 0...1,
             // the warm tint at strength 0.4, blurred by 24 px at 1080p,
             // screened over the frame.
             "split[f][h];[h]colorlevels=rimin=0.75:gimin=0.75:bimin=0.75,"
             "colorchannelmixer=rr=0.4:gg=0.152:bb=0.072,gblur=sigma=%1[glow];"
             "[f][glow]blend=all_mode=screen,"
             // Aberration: red and blue apart by the shift at the corners.
             "rgbashift=rh=%2:bh=%3,"
             // The default lens vignette (packed RGB only).
             "format=rgb24,vignette,format=gbrp,"
             // Masked blur: the frame softened by 1.5 px, keyed on the sky
             // blue, the key's alpha inverted (white = selected) and
             // feathered by 1.92 px; the frame premultiplied by the matte,
             // its four planes blurred by 8 px and divided by the blurred
             // matte (unpremultiply), then merged over the frame through
             // the matte.
             "split[o][k];[k]gblur=sigma=%4,format=rgba,"
             "colorkey=color=0x0055FF:similarity=0.3:blend=0.1,alphaextract,negate,"
             "gblur=sigma=%5,split[ma][mb];[o]split[o1][o2];"
             "[o2]format=gbrap[oa];[oa][ma]alphamerge,premultiply=inplace=1,"
             "gblur=sigma=8:planes=15,unpremultiply=inplace=1,format=gbrp[bl];"
             "[mb]format=gbrp[mc];[o1][bl][mc]maskedmerge")
      .arg(px(24), QString::number(-std::lround(3 * k)), QString::number(std::lround(3 * k)),
           px(1.5), px(1.92));
}

void ffmpegEffects(benchmark::State& state) {
  const int height = int(state.range(0));
  const int width = height * 16 / 9;
  QTemporaryDir dir;
  const Pixels::FloatImage source = picture(height);
  // The picture as planar 8-bit G, B, R (the chain's own format).
  QByteArray raw(qsizetype(width) * height * 3, Qt::Uninitialized);
  for (size_t i = 0; i < source.pixels(); ++i) {
    const size_t plane = source.pixels();
    raw[qsizetype(i)] = char(std::lround(source.rgb[1][i] * 255));
    raw[qsizetype(plane + i)] = char(std::lround(source.rgb[2][i] * 255));
    raw[qsizetype(2 * plane + i)] = char(std::lround(source.rgb[0][i] * 255));
  }
  QFile frame(dir.filePath(QStringLiteral("frame.gbrp")));
  if (!frame.open(QIODevice::WriteOnly) || frame.write(raw) != raw.size()) {
    state.SkipWithError("could not write the picture");
    return;
  }
  frame.close();
  constexpr int kFrames = 30;
  const QString threads = QString::number(QThread::idealThreadCount());
  const QString chain = ffmpegEffectChain(height);
  auto run = [&](const QString& filters, int* frames) {
    return ffmpegSeconds({"-threads", threads, "-f", "rawvideo", "-pix_fmt", "gbrp", "-s",
                          QStringLiteral("%1x%2").arg(width).arg(height), "-stream_loop",
                          QString::number(kFrames - 1), "-i", frame.fileName(), "-filter_threads",
                          threads, "-vf", filters, "-f", "null", "-"},
                         frames);
  };
  // The chain's first frame, checked: every plane present and the picture
  // changed.
  {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {"-hide_banner", "-nostdin", "-f", "rawvideo", "-pix_fmt", "gbrp", "-s",
             QStringLiteral("%1x%2").arg(width).arg(height), "-i", frame.fileName(), "-vf", chain,
             "-frames:v", "1", "-pix_fmt", "gbrp", "-f", "rawvideo", "-"});
    p.waitForFinished(600000);
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0 || out.size() != raw.size() || out == raw) {
      state.SkipWithError("the ffmpeg chain did not draw the stack");
      return;
    }
  }
  const QList<ClipEffect> stack = effectStack();
  double ffmpegTotal = 0;
  double oursTotal = 0;
  for (auto _ : state) {
    int withFrames = 0;
    int withoutFrames = 0;
    const double with = run(chain, &withFrames);
    const double without = run(QStringLiteral("format=gbrp"), &withoutFrames);
    if (with < 0 || without < 0 || withFrames != kFrames || withoutFrames != kFrames) {
      state.SkipWithError("ffmpeg did not filter every frame");
      return;
    }
    const double peer = std::max(with - without, 0.0) / kFrames;
    // Ours on the same frames, each from the source picture, at its own
    // frame time (the grain moves as ffmpeg's does).
    QElapsedTimer clock;
    qint64 ours = 0;
    for (int f = 0; f < kFrames; ++f) {
      Pixels::FloatImage im = source;
      clock.start();
      ClipEffectRenderer::apply(stack, im, f / 30.0);
      ours += clock.nsecsElapsed();
      if (f == 0 && !effectsLookRight(source, im)) {
        state.SkipWithError("the effect stack did not draw as it should");
        return;
      }
    }
    ffmpegTotal += peer;
    oursTotal += double(ours) / 1e9 / kFrames;
    state.SetIterationTime(peer);
  }
  const double n = double(state.iterations());
  state.counters["ffmpeg_ms"] = ffmpegTotal / n * 1e3;
  state.counters["ours_ms"] = oursTotal / n * 1e3;
  state.counters["ffmpeg_over_ours"] = ffmpegTotal / oursTotal;
}

void fullWarm(benchmark::State& state) { full(state, false); }
void fullCold(benchmark::State& state) { full(state, true); }

BENCHMARK(neutral)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(lut)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegLut3d)
    ->Arg(1080)
    ->Arg(540)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(fullWarm)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(fullCold)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(effectStage)
    ->ArgsProduct({{1080, 540}, {0, 1, 2, 3, 4}})
    ->ArgNames({"height", "entry"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(effectsWarm)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(effectsCold)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(effectsPlain)->Arg(1080)->Arg(540)->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegEffects)
    ->Arg(1080)
    ->Arg(540)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QFile load(QStringLiteral("/proc/loadavg"));
  if (load.open(QIODevice::ReadOnly))
    benchmark::AddCustomContext("loadavg", load.readAll().trimmed().toStdString());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
