// A still image on the timeline is a track of one picture: its picture is
// decoded once per frame source and every frame after that composes the
// decoded picture. Timed beside each other for a PNG of 1920 × 1080 and one
// of 4000 × 3000 (the argument is the width), exported at 1920 × 1080:
//   Picture_Decode   one read of the picture (the still reader, turned)
//   Still_Frames     30 exported frames of a 10-minute still clip, each
//                    iteration 20 s further on (wrapping), from one renderer;
//                    items are frames
// Thirty frames in less time than one decode show the picture is not read
// per frame; before timing, the first frame is checked to show the picture.

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/Media/StillFrame.h"
#include "support/OffscreenMain.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr double kClipSeconds = 600;

// A picture whose PNG takes real work to decode: a gradient under noise.
QString picturePath(int width) {
  static QTemporaryDir dir;
  const QString p = dir.filePath(QStringLiteral("still-%1.png").arg(width));
  if (QFileInfo::exists(p)) return p;
  {
    QImage image(width, width == 1920 ? 1080 : width * 3 / 4, QImage::Format_RGB32);
    uint32_t seed = 1;
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        seed = seed * 1664525u + 1013904223u;
        const int n = int(seed >> 28);
        line[x] =
            qRgb((x * 255 / image.width() + n) & 255, (y * 255 / image.height()) & 255, 200 + n);
      }
    }
    if (!image.save(p)) return {};
  }
  return p;
}

void Picture_Decode(benchmark::State& state) {
  const QString path = picturePath(int(state.range(0)));
  if (path.isEmpty()) return state.SkipWithError("the picture could not be written");
  for (auto _ : state) {
    auto picture = StillFrame::frame(path, 0, QSize());
    if (!picture) return state.SkipWithError("the picture did not decode");
    benchmark::DoNotOptimize(picture.value().constBits());
  }
}

void Still_Frames(benchmark::State& state) {
  const QString path = picturePath(int(state.range(0)));
  if (path.isEmpty()) return state.SkipWithError("the picture could not be written");
  VideoClip clip;
  clip.name = QStringLiteral("still");
  clip.sourceURL = QUrl::fromLocalFile(path);
  clip.sourceDuration = kClipSeconds;
  ProjectState document;
  document.clips = {clip};
  const CompositionBuilder::Built built = CompositionBuilder::buildNow(document, {true, true});
  const auto video =
      CompositionBuilder::makeVideoComposition(built.layers, document, QSize(1920, 1080), true);
  if (!video) return state.SkipWithError("no video composition");
  VideoCompositionRenderer renderer(*video, makeCompositionFrameSource(built.composition));
  const double perSecond = video->frameDurationTimescale / double(video->frameDurationValue);
  const int64_t last = std::llround((kClipSeconds - 1) * perSecond);
  const int64_t step = std::llround(20 * perSecond);
  QImage first;
  renderer.render({0, 1}, {}, nullptr, [&](const RenderedFrame& f) {
    first = Pixels::toWorking(f.frame);
    return true;
  });
  // The picture's blue channel is 200 or more everywhere.
  if (first.isNull() || qBlue(first.pixel(first.width() / 2, first.height() / 2)) < 190)
    return state.SkipWithError("the first frame does not show the picture");
  int64_t at = 0;
  for (auto _ : state) {
    at = (at + step) % last;
    renderer.render({at, 30}, {}, nullptr, [](const RenderedFrame& f) {
      benchmark::DoNotOptimize(f.frame);
      return true;
    });
  }
  state.SetItemsProcessed(state.iterations() * 30);
}

}  // namespace

BENCHMARK(Picture_Decode)->Arg(1920)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Still_Frames)->Arg(1920)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return OffscreenMain::run<QGuiApplication>(argc, argv); }
