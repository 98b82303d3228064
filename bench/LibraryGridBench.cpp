// Scrolling the library's source grid of 5,000 files from its first row to
// its last, the way a wheel does (72 points a step), each step painting
// the grid into an image the size of the panel's content area (440 × 520)
// and letting arrived thumbnails in. Goal: under 8 ms per step.
//
//   Scroll/5000   the whole scroll; the time is per step
//
// The files are 5,000 links to twelve real 320 × 180 MPEG-4 clips made by
// ffmpeg, so each tile grabs its own frame from a real file on the
// thumbnail pool. Before timing, the grid is checked to hold 5,000 tiles
// and to paint only the rows in view; after, the last tile is checked to
// be in view. Counters: thumbnails arrived per second of the run, the
// cache's bytes and the process's peak resident memory. The label carries
// the load average at the start.
//
//   taskset -c 0,1 build/release/bench/LibraryGridBench

#include "support/BenchMedia.h"
#include "support/OffscreenMain.h"
#include "support/ResidentMemory.h"
#include "UI/Library/LibraryGrid.h"
#include "UI/Library/LibraryThumbCache.h"
#include "UI/Library/LibraryThumbs.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>

namespace {

QList<LibraryTile> files(const QString& folder, int count) {
  QStringList clips;
  for (int i = 0; i < 12; ++i) {
    const QString path = folder + QStringLiteral("/clip%1.mp4").arg(i);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                            QStringLiteral("testsrc2=size=320x180:rate=25"), "-t",
                                            "4", "-pix_fmt", "yuv420p", "-c:v", "mpeg4", path});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
    clips.append(path);
  }
  QList<MediaSources::File> listing;
  for (int i = 0; i < count; ++i) {
    const QString link = folder + QStringLiteral("/f%1.mp4").arg(i, 5, 10, QLatin1Char('0'));
    QFile::link(clips[i % clips.size()], link);
    MediaSources::File f;
    f.path = link;
    listing.append(f);
  }
  return LibraryTiles::source(listing, {});
}

void Scroll(benchmark::State& state) {
  const std::string load = BenchMedia::loadLabel();
  QTemporaryDir folder;
  const int count = int(state.range(0));
  const QList<LibraryTile> tiles = files(folder.path(), count);
  if (tiles.size() != count) {
    state.SkipWithError("ffmpeg could not make the clips");
    return;
  }
  LibraryThumbCache::shared().clear();
  const size_t before = ResidentMemory::trimmedResidentBytes();
  size_t peak = before;
  LibraryThumbs thumbs;
  int arrived = 0;
  QObject::connect(&thumbs, &LibraryThumbs::arrived, [&](const QString&, bool found) {
    if (found) ++arrived;
  });
  LibraryGrid grid(thumbs);
  grid.resize(440, 520);
  grid.setTiles(tiles);
  // Not shown: the steps paint into the image only, as the panel's paint would.
  QImage canvas(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  auto paint = [&] {
    QPainter p(&canvas);
    grid.viewport()->render(&p);
  };
  paint();
  const int perView =
      LibraryGrid::columns(440) * (520 / (LibraryGrid::columnWidth(440) * 9 / 16) + 2);
  if (grid.tiles().size() != count || grid.lastPainted() == 0 || grid.lastPainted() > perView) {
    state.SkipWithError("the grid does not paint only the rows in view");
    return;
  }
  QScrollBar* bar = grid.verticalScrollBar();
  long steps = 0;
  double seconds = 0;
  for (auto _ : state) {
    bar->setValue(0);
    QElapsedTimer clock;
    clock.start();
    while (bar->value() < bar->maximum()) {
      bar->setValue(bar->value() + 72);
      paint();
      QCoreApplication::processEvents();
      ++steps;
      if (steps % 64 == 0) peak = std::max(peak, ResidentMemory::residentBytes());
    }
    seconds += clock.nsecsElapsed() / 1e9;
  }
  if (!grid.viewportRect(count - 1).intersects(grid.viewport()->rect())) {
    state.SkipWithError("the scroll did not reach the last tile");
    return;
  }
  LibraryThumbs::pool().waitForDone();
  QCoreApplication::processEvents();
  state.counters["steps"] = double(steps);
  state.counters["ms/step"] = 1000 * seconds / std::max(1L, steps);
  state.counters["thumbs/s"] = arrived / std::max(seconds, 1e-9);
  state.counters["cacheMiB"] = LibraryThumbCache::shared().bytes() / 1048576.0;
  state.counters["peakMiB"] =
      (std::max(peak, ResidentMemory::residentBytes()) - before) / 1048576.0;
  state.SetLabel(load);
}

BENCHMARK(Scroll)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
