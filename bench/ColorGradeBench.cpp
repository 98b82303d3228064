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
// Each benchmark checks its output before its time counts. The load
// average at the start is in the context ("loadavg").
//
// Goal: full grade at 540p within 33 ms per clip on 4 cores; the LUT alone
// at least as fast as lut3d.

#include "Engine/Color/ColorGrade.h"
#include "Engine/Color/GradeCubes.h"
#include "Engine/Effects/CubeLUT.h"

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
