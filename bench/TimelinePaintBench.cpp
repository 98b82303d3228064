// Painting the timeline body over a realistic document of 2,000 and 20,000
// items at the editor's default zoom (24 points per second) in a 1400 × 300
// body, into an image as the raster backend does. Two shapes of work:
//  - Steady: one full repaint with the view in the middle of the document.
//  - Scrolling: the view moves 150 points per frame (crossing a chunk
//    boundary every few frames), from the middle to the document's end and
//    back and forth between its ends, so every frame shows part of the
//    document however many frames run; the lanes' built items are read as
//    the clip views will (a frame with none fails the run), then one full
//    repaint.
// Goal: under 8 ms per paint at 2,000 items and under 16 ms at 20,000.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>

namespace {

struct Scene {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  ProjectStore store;
  EditorUIState ui{defaults, ShortcutPreset::qor};
  StandInPlayhead playhead{store};
  TimelineBody body{store, ui, playhead};
  QImage target{1400, 300, QImage::Format_ARGB32_Premultiplied};
  double middle = 0;
  double end = 0;

  explicit Scene(int items) {
    store.load(RealisticDocument::make(items));
    const RealisticDocument::Targets targets = RealisticDocument::targetsIn(store.state());
    middle = targets.middleTime;
    end = targets.documentEnd;
    ui.setPixelsPerSecond(24);
    body.resize(1400, 300);
    ui.viewport().setHScroll(middle * 24);
    playhead.setCurrentTime(middle + 3);
  }

  void paint() {
    QPainter p(&target);
    body.render(&p);
  }
};

void BM_PaintSteady(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  for (auto _ : state) {
    scene.paint();
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.SetLabel(QStringLiteral("%1 items").arg(state.range(0)).toStdString());
}

void BM_PaintScrolling(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  TimelineViewport& vp = scene.ui.viewport();
  // The view's left edge runs over [0, last]: the body's width short of the
  // document's end, so the view is full of document at both turns.
  const double last = scene.end * 24 - scene.target.width();
  const double start = scene.middle * 24;
  qint64 frame = 0;
  qint64 built = 0;
  for (auto _ : state) {
    const double travelled = std::fmod(start + double(frame++) * 150, 2 * last);
    vp.setHScroll(travelled <= last ? travelled : 2 * last - travelled);
    const qsizetype items = scene.body.builtItems().size();
    if (items == 0) {
      state.SkipWithError("the view left the document");
      break;
    }
    built += items;
    scene.paint();
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.counters["builtItems"] = benchmark::Counter(double(built) / double(frame));
}

BENCHMARK(BM_PaintSteady)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScrolling)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
