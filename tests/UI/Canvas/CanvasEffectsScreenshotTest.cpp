// The preview canvas showing a clip's effect stack (halation, a blur of
// everything outside the centred ellipse, grain and a vignette) on a real
// decoded clip, beside the inspector; saved as canvas-effects.png in
// <build>/tests/screenshots/ (scripts/screenshot-canvas.sh runs it under
// Xvfb). The frame is also checked where each effect should show.

#include "UI/Canvas/PreviewView.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Preview/PreviewSurface.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Inspector/InspectorPanel.h"

#include "CanvasShotScene.h"
#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The grey level's spread in a block of the frame (detail left in it).
double spread(const QImage& frame, QRect r) {
  double sum = 0, square = 0;
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const double v = qGray(frame.pixel(x, y));
      sum += v;
      square += v * v;
      ++n;
    }
  const double mean = sum / n;
  return std::sqrt(std::max(square / n - mean * mean, 0.0));
}

ClipEffect effect(ClipEffect::Kind kind, const char* input) {
  return ClipEffectInput::buildEffect(kind, QJsonDocument::fromJson(input).object());
}

TEST(CanvasScreenshot, TheEffectStackOnADecodedClip) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString clipFile = CanvasShotScene::footage(
      QStringLiteral("canvas-effects-pattern.mp4"), QStringLiteral("testsrc2=s=1280x720:r=30:d=1"),
      {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(clipFile.isEmpty());
  CanvasShotScene scene(CanvasShotScene::Engine::manual);
  auto [store, ui, engine] = scene.parts();

  ProjectState doc;
  doc.ratio = CanvasRatio::wide;
  VideoClip shot;
  shot.name = QStringLiteral("Test pattern");
  shot.sourceURL = QUrl::fromLocalFile(clipFile);
  shot.sourceDuration = 1;
  shot.effects = {
      effect(ClipEffect::Kind::halation, R"({"threshold": 60, "strength": 70})"),
      effect(ClipEffect::Kind::blur,
             R"({"blurRadius": 10, "maskKind": "shape", "maskInverted": true,
                 "maskWidth": 0.5, "maskHeight": 0.6})"),
      effect(ClipEffect::Kind::grain, R"({"grainAmount": 50})"),
      effect(ClipEffect::Kind::vignette, R"({"vignetteAmount": 70})"),
  };
  doc.clips = {shot};
  store.load(doc);

  CanvasShotWindow window(store, ui, engine, QSize(1160, 700), CanvasShotWindow::Column::inspector);
  ui.select({shot.id}, shot.id);
  ASSERT_TRUE(window.show());

  engine.update(store.state());
  engine.clock().pin(0.5);
  bool shown = false;
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const PreviewEngine::StepReport r = engine.renderOnce();
    shown = shown || (r.presented && r.exact);
    return shown;
  }));
  const QImage frame = engine.surface()->currentFrame();
  ASSERT_FALSE(frame.isNull());
  const int w = frame.width(), h = frame.height();
  // The pattern's fine detail stays inside the ellipse and is gone outside
  // it; the corners are darker than the middle of the picture.
  const QRect middle(w / 2 - w / 20, h / 2 - h / 20, w / 10, h / 10);
  const QRect left(w / 40, h / 2 - h / 20, w / 10, h / 10);
  EXPECT_GT(spread(frame, middle), 2 * spread(frame, left));
  EXPECT_LT(qGray(frame.pixel(2, 2)), 40);

  EXPECT_TRUE(window.waitForPicture([](const QImage& g) {
    return g.pixelColor(g.width() / 2, g.height() / 2) != QColor(Qt::black);
  }));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-effects.png")));
}

}  // namespace
