// The canvas overlays' own work. (1) The motion overlay's targets for 50
// motion clips on screen at once, each a rectangle, a text and a web layer,
// recomputed as the coarse playhead steps by 0.25 s: goal under 2 ms a step.
// (2) One step of a layer drag on a 2,000-item document: the pointer move
// (a document copy, the layer edit, the publish, the preview hand-off and
// the targets recomputed) and a repaint of the overlay into an image: goal
// under 8 ms a step. Both check what they produce before their time counts.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "support/OffscreenMain.h"
#include "support/RealisticDocument.h"
#include "UI/Canvas/MotionCanvasOverlay.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

namespace {

MotionClip card(int i, double start) {
  MotionLayer rect;
  rect.kind = MotionLayer::Kind::rect;
  rect.x = 0.1 + 0.015 * i;
  rect.y = 0.3;
  rect.sizeRel = 0.05;
  rect.colorHex = QStringLiteral("#E0A040");
  MotionLayer text;
  text.kind = MotionLayer::Kind::text;
  text.text = QStringLiteral("Lower third %1").arg(i);
  text.x = 0.5;
  text.y = 0.1 + 0.015 * i;
  text.sizeRel = 0.04;
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.html =
      QStringLiteral("<html><body><h1 data-qor-text=\"Title\">Card %1</h1></body></html>").arg(i);
  MotionClip m;
  m.name = QStringLiteral("Card %1").arg(i);
  m.spec.durationSeconds = 60;
  m.spec.background = QStringLiteral("transparent");
  m.spec.layers = {rect, text, web};
  m.timelineStart = start;
  m.track = i % 6;
  return m;
}

void targetsFiftyClips(benchmark::State& state) {
  ProjectState doc;
  for (int i = 0; i < 50; ++i) doc.motions.append(card(i, 0));
  const QSizeF size(960, 540);
  const qsizetype expected = MotionCanvasOverlay::targetsOf(doc, size, 1).size();
  if (expected < 100) {
    state.SkipWithError("the clips give too few targets");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    const double t = 1 + 0.25 * (step++ % 200);
    const QList<MotionHitTest::Target> targets = MotionCanvasOverlay::targetsOf(doc, size, t);
    if (targets.size() != expected) {
      state.SkipWithError("a step lost targets");
      break;
    }
    benchmark::DoNotOptimize(targets.data());
  }
  state.counters["targets"] = double(expected);
}

void dragStep(benchmark::State& state) {
  QTemporaryDir root;
  UserDefaults defaults(root.path() + QStringLiteral("/defaults.conf"));
  ProjectStore store;
  EditorUIState ui(defaults, ShortcutPreset::qor);
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};
  ProjectState doc = RealisticDocument::make(int(state.range(0)));
  MotionClip moving = card(0, 0);
  moving.track = doc.videoTrackCount - 1;
  doc.motions.append(moving);
  store.load(doc);
  double time = 1;
  MotionCanvasOverlay overlay(store, ui, engine, [&time] { return time; });
  overlay.resize(960, 540);
  QImage target(960, 540, QImage::Format_ARGB32_Premultiplied);
  qsizetype at = -1;
  for (qsizetype i = 0; i < overlay.targets().size(); ++i)
    if (overlay.targets()[i].motionID == moving.id && overlay.targets()[i].path == QList<int>{0})
      at = i;
  if (at < 0) {
    state.SkipWithError("the dragged rectangle has no target");
    return;
  }
  const QPointF press = overlay.box(overlay.targets()[at]).center();
  QMouseEvent down(QEvent::MouseButtonPress, press, overlay.mapToGlobal(press), Qt::LeftButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(&overlay, &down);
  int step = 0;
  for (auto _ : state) {
    const double dx = 40 + 200 * ((step++ % 10) / 10.0);
    const QPointF to = press + QPointF(dx, 10);
    QMouseEvent move(QEvent::MouseMove, to, overlay.mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(&overlay, &move);
    target.fill(Qt::transparent);
    QPainter p(&target);
    overlay.render(&p);
    p.end();
    const qsizetype i = store.state().motions.indexOfId(moving.id);
    const double x = store.state().motions.at(i).spec.layers[0].x;
    if (std::abs(x - (moving.spec.layers[0].x + dx / 960)) > 1e-9) {
      state.SkipWithError("the layer did not follow the pointer");
      break;
    }
  }
  QMouseEvent up(QEvent::MouseButtonRelease, press, overlay.mapToGlobal(press), Qt::LeftButton,
                 Qt::NoButton, {});
  QApplication::sendEvent(&overlay, &up);
  if (store.undoStack().size() != 1) state.SkipWithError("the drag is not one undo step");
}

}  // namespace

BENCHMARK(targetsFiftyClips)->Unit(benchmark::kMillisecond);
BENCHMARK(dragStep)->Arg(2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return OffscreenMain::run<QApplication>(argc, argv); }
