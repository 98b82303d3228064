// A picture of a web layer on the preview canvas, baked for real in the
// headless browser at the project's render size and drawn scaled to the
// preview, saved in <build>/tests/screenshots/canvas-web-layer.png
// (scripts/screenshot-canvas.sh runs it under Xvfb). The same bake gives
// the canvas its element boxes, so the marked elements can be pointed at.

#include "UI/Canvas/PreviewView.h"

#include "UI/Canvas/MotionCanvasOverlay.h"

#include "Engine/Composition/FrameComposer.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "CanvasShotScene.h"
#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <QCoro/QCoroTask>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Sized in viewport units, so the card sits alike at every bake size.
const char* kCard = R"x(<!doctype html><html><head><style>
  html, body { margin: 0; width: 100vw; height: 100vh; overflow: hidden; background: transparent }
  #card { position: absolute; left: 12.5vw; top: 27.8vh; width: 75vw; height: 44.4vh;
          border-radius: 4.4vh; background: linear-gradient(120deg, rgba(255, 90, 60, 0.92), rgba(120, 40, 200, 0.75)) }
  h1 { position: absolute; left: 17.7vw; top: 35.2vh; margin: 0; font: 700 11.1vh sans-serif; color: #fff8ee }
  #badge { position: absolute; left: 17.7vw; top: 55.6vh; padding: 1.1vh 1.9vw; border-radius: 3.7vh;
           background: #111a; color: #ffd24a; font: 600 5.2vh sans-serif;
           transform: translateX(calc(var(--t) * 10.4vw)) }
</style></head><body><div id="card"></div>
  <h1 data-qor-text="Title">Harbour lights</h1>
  <div id="badge" data-qor="badge">LIVE FROM THE PIER</div>
</body></html>)x";

TEST(CanvasScreenshot, AWebLayerBakedAtTheProjectsSizeAndItsElements) {
  if (Web::DevToolsBrowser::findProgram().isEmpty()) GTEST_SKIP() << "no headless browser";
  CanvasShotScene scene(CanvasShotScene::Engine::playback);  // the canvas overlays follow its time
  auto [store, ui, engine] = scene.parts();
  PlaybackController& playback = *scene.playback();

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
  // The preview bakes the layer at the project's render size, and is woken
  // when a bake is done.
  int bakes = 0;
  QObject listening;
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), &listening,
                                        [&](const QVariant&) { ++bakes; });

  scene.show(doc, 0.5);
  CanvasShotWindow window(store, ui, engine, QSize(900, 560));
  window.preview->attachOverlays(playback);
  ASSERT_TRUE(window.show());
  // The card's orange left end over the blue backdrop.
  const auto cardShown = [](const QImage& g) {
    const QColor c = g.pixelColor(g.width() * 0.2, g.height() * 0.5);
    return c.red() > 150 && c.blue() < 150;
  };
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        engine.markDirty();
        return bakes > 0;
      },
      240000));
  // Whatever sizes the preview draws at while it settles, one bake serves
  // them; wait for the picture itself.
  PreviewSurfaceView* host = window.preview->surfaceView();
  EXPECT_TRUE(TestSupport::waitUntil(
      [&] {
        engine.markDirty();
        QTest::qWait(100);
        return cardShown(host->grab().toImage());
      },
      240000))
      << bakes << " bakes";
  EXPECT_TRUE(window.save(QStringLiteral("canvas-web-layer.png")));
  EXPECT_EQ(bakes, 1) << "one bake for every size the preview drew at";
  // The canvas reads that bake's element boxes (it looks again when a bake
  // is done): both marked elements can be pointed at, and a click on the
  // title focuses it.
  auto* overlay = window.preview->motionOverlay();
  ASSERT_NE(overlay, nullptr);
  // The overlay looks again on the notices of the bake and its first frame.
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    return std::any_of(overlay->targets().begin(), overlay->targets().end(),
                       [](const MotionHitTest::Target& t) { return t.element.has_value(); });
  }));
  QStringList elements;
  std::optional<MotionHitTest::Target> title;
  for (const MotionHitTest::Target& t : overlay->targets())
    if (t.element) {
      elements << *t.element;
      EXPECT_TRUE(QRectF(0, 0, 1, 1).contains(t.rect)) << t.element->toStdString();
      if (*t.element == u"Title") title = t;
    }
  elements.sort();
  EXPECT_EQ(elements, (QStringList{QStringLiteral("Title"), QStringLiteral("badge")}));
  ASSERT_TRUE(title);
  const QPoint at = overlay->box(*title).center().toPoint();
  QTest::mouseMove(overlay, at);
  QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(ui.motionFocus());
  EXPECT_EQ(ui.motionFocus()->element, QStringLiteral("Title"));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-web-element.png")));
}

}  // namespace
