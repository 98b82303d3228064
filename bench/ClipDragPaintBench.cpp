// One step of a clip body drag over a realistic document of 2,000 items
// (and 20,000) at 24 points per second in a 1400 × 300 body: a pointer move
// (the drag's ghost, snapping, quantising and readout) followed by one full
// repaint into an image, as the raster backend does. The pointer swings
// between 40 and 240 points right of the press, so every step changes the
// ghost. Goal: under 8 ms per step at 2,000 items.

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
#include <QMouseEvent>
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
  QPointF press;

  explicit Scene(int items) {
    store.load(RealisticDocument::make(items));
    const auto targets = RealisticDocument::targetsIn(store.state());
    ui.setPixelsPerSecond(24);
    body.resize(1400, 300);
    ui.viewport().setHScroll(targets.middleTime * 24 - 400);
    playhead.setCurrentTime(targets.middleTime + 3);
    for (const auto& item : body.builtItems())
      if (item.id == targets.middleClip) press = body.clipRect(item).center();
    send(QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
  }
  ~Scene() { send(QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton); }

  void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&body, &e);
  }

  void paint() {
    QPainter p(&target);
    body.render(&p);
  }
};

void BM_DragStep(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  qint64 step = 0;
  for (auto _ : state) {
    const qreal dx = 40 + double(step++ % 20) * 10;
    scene.send(QEvent::MouseMove, scene.press + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton);
    scene.paint();
    benchmark::DoNotOptimize(scene.target.constBits());
  }
  state.counters["dragged"] = double(scene.ui.dragGhost().draggingIDs().size());
}

BENCHMARK(BM_DragStep)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
