// Painting the timeline body over a realistic document of 2,000 and 20,000
// items at the editor's default zoom (24 points per second) in a 1400 × 300
// body, into an image as the raster backend does. Two shapes of work:
//  - Steady: one full repaint with the view in the middle of the document.
//  - Scrolling: the view moves 150 points per frame (crossing a chunk
//    boundary every few frames), the lanes' built items are read as the clip
//    views will, then one full repaint.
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

  explicit Scene(int items) {
    store.load(RealisticDocument::make(items));
    middle = RealisticDocument::targetsIn(store.state()).middleTime;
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
  const qreal start = scene.middle * 24;
  qint64 frame = 0;
  qint64 built = 0;
  for (auto _ : state) {
    vp.setHScroll(start + double(frame++ % 200) * 150);
    built += scene.body.builtItems().size();
    scene.paint();
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.counters["builtItems"] = benchmark::Counter(double(built) / double(frame));
}

BENCHMARK(BM_PaintSteady)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintScrolling)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
