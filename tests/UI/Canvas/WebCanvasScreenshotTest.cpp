// Pictures of a web layer on the preview canvas, baked for real in the
// headless browser, saved in <build>/tests/screenshots/ (scripts/
// screenshot-canvas.sh runs them under Xvfb): the baked layer over the
// clip's backdrop (canvas-web-layer.png), its title element picked and
// half-way through a drag (canvas-web-drag.png), and the layer baked again
// with the title where the drag left it (canvas-web-dropped.png).

#include "UI/Canvas/MotionCanvasOverlay.h"
#include "UI/Canvas/PreviewView.h"

#include "Engine/Composition/FrameComposer.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/CanvasRatio.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/UserDefaults.h"

#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char* kCard = R"x(<!doctype html><html><head><style>
  html, body { margin: 0; width: 1920px; height: 1080px; overflow: hidden; background: transparent }
  #card { position: absolute; left: 240px; top: 300px; width: 1440px; height: 480px;
          border-radius: 48px; background: linear-gradient(120deg, rgba(255, 90, 60, 0.92), rgba(120, 40, 200, 0.75)) }
  h1 { position: absolute; left: 340px; top: 380px; margin: 0; font: 700 120px sans-serif; color: #fff8ee }
  #badge { position: absolute; left: 340px; top: 600px; padding: 12px 36px; border-radius: 40px;
           background: #111a; color: #ffd24a; font: 600 56px sans-serif;
           transform: translateX(calc(var(--t) * 200px)) }
</style></head><body><div id="card"></div>
  <h1 data-qor-text="Title">Harbour lights</h1>
  <div id="badge" data-qor="badge">LIVE FROM THE PIER</div>
</body></html>)x";

TEST(CanvasScreenshot, AWebLayerBakedAndAnElementDragged) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  MotionRenderer::Painters painters;
  MotionRenderer::installTextPainters(painters);
  MotionRenderer::installShapePainters(painters);
  MotionRenderer::setPainters(painters);
  FrameComposer::setMotionRenderer(&MotionRenderer::placementImage);
  QTemporaryDir root;
  UserDefaults defaults(root.path() + QStringLiteral("/defaults.conf"));
  ProjectStore store;
  EditorUIState ui(defaults, ShortcutPreset::qor);
  PreviewEngine engine;
  PlaybackController playback;

  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.sizeRel = 1;
  web.html = QString::fromUtf8(kCard);
  web.webDurationSec = 1;
  web.webFps = 12;
  MotionClip clip;
  clip.name = QStringLiteral("Web card");
  clip.spec.durationSeconds = 4;
  clip.spec.background = QStringLiteral("#2B4A66");
  clip.spec.layers = {web};
  ProjectState doc;
  doc.motions = {clip};
  const QSize canvas = canvasRatioRenderSize(doc.ratio).toSize();
  // Baked beforehand, as the preview would once its request finished.
  auto baked = QCoro::waitFor(WebMotionBaker::bake(WebMotionBaker::Job(web, canvas, 4), {}, {}));
  ASSERT_TRUE(std::holds_alternative<QString>(baked))
      << std::get<WebMotionBaker::BakeError>(baked).errorDescription().toStdString();

  store.load(doc);
  engine.update(store.state());
  engine.clock().pin(0.5);
  CanvasShotWindow window(store, ui, engine, QSize(900, 560));
  window.preview->attachOverlays(playback);
  ASSERT_TRUE(window.show());
  // The card's orange left end over the blue backdrop.
  const auto cardShown = [](const QImage& g) {
    const QColor c = g.pixelColor(g.width() * 0.2, g.height() * 0.5);
    return c.red() > 150 && c.blue() < 150;
  };
  EXPECT_TRUE(window.waitForPicture(cardShown));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-web-layer.png")));

  MotionCanvasOverlay* overlay = window.preview->motionOverlay();
  std::optional<MotionHitTest::Target> title;
  for (const MotionHitTest::Target& t : overlay->targets())
    if (t.element == QStringLiteral("Title")) title = t;
  ASSERT_TRUE(title) << "the baked title is a target";
  const QPointF from = overlay->box(*title).center();
  const QPointF to = from + QPointF(60, -40);
  QMouseEvent down(QEvent::MouseButtonPress, from, overlay->mapToGlobal(from), Qt::LeftButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(overlay, &down);
  for (int step = 1; step <= 5; ++step) {
    const QPointF at = from + (to - from) * step / 10.0;
    QMouseEvent move(QEvent::MouseMove, at, overlay->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(overlay, &move);
  }
  QTest::qWait(100);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-web-drag.png")));

  QMouseEvent up(QEvent::MouseButtonRelease, to, overlay->mapToGlobal(to), Qt::LeftButton,
                 Qt::NoButton, {});
  QApplication::sendEvent(overlay, &up);
  const MotionLayer moved = store.state().motions.at(0).spec.layers.at(0);
  ASSERT_NE(moved.html, web.html) << "the drag wrote the title's translate";
  const QString movie = WebMotionBaker::moviePath(WebMotionBaker::Job(moved, canvas, 4));
  // The preview asks for the new bake itself.
  EXPECT_TRUE(TestSupport::waitUntil(
      [&] {
        engine.markDirty();
        return QFileInfo::exists(movie);
      },
      240000));
  EXPECT_TRUE(window.waitForPicture(cardShown));
  QTest::qWait(500);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-web-dropped.png")));
  MotionRenderer::setPainters({});
  FrameComposer::setMotionRenderer({});
}

}  // namespace
