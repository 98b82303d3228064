// Pictures of the preview canvas beside the inspector column, saved in
// <build>/tests/screenshots/: a presented frame with the video clip
// inspector (canvas-video-inspector.png), the same canvas with the
// multi-selection inspector (canvas-multi-inspector.png) and the empty state
// of an audio-only project (canvas-empty.png). Under Xvfb
// (scripts/screenshot-canvas.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "UI/Canvas/PreviewView.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Preview/PreviewSurface.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/MultiSelectionInspector.h"

#include "CanvasShotScene.h"
#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

namespace {

// A test card: a dusk gradient, a sun and a horizon line.
QImage testCard(QSize size) {
  QImage frame(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(32, 48, 96));
  sky.setColorAt(0.65, QColor(222, 120, 80));
  sky.setColorAt(1, QColor(40, 30, 40));
  p.fillRect(frame.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(250, 220, 150));
  const double r = size.height() * 0.12;
  p.drawEllipse(QPointF(size.width() * 0.62, size.height() * 0.58), r, r);
  p.fillRect(QRectF(0, size.height() * 0.65, size.width(), size.height() * 0.35),
             QColor(24, 28, 44));
  return frame;
}

TEST(CanvasScreenshot, FrameWithTheVideoAndMultiSelectionInspectors) {
  // Ticks are not run: the tests watch the hand-off and present frames themselves.
  CanvasShotScene scene(CanvasShotScene::Engine::manual);
  auto [store, ui, engine] = scene.parts();

  ProjectState doc;
  VideoClip shot;
  shot.name = QStringLiteral("Harbour at dusk");
  shot.sourceDuration = 6;
  shot.speed = 1.5;
  shot.opacity = 0.85;
  GradeSettings grade;
  grade.exposure = 0.4;
  shot.setPrimaryGrade(grade);
  AudioClip sound;
  sound.name = QStringLiteral("Harbour at dusk");
  sound.sourceDuration = 4;
  sound.volume = 0.72;
  sound.track = 1;
  shot.linkID = sound.linkID = QUuid::createUuid();
  VideoClip second;
  second.name = QStringLiteral("Gulls");
  second.timelineStart = 4;
  second.sourceDuration = 3;
  doc.clips = {shot, second};
  doc.audio = {sound};
  store.load(doc);

  CanvasShotWindow window(store, ui, engine, QSize(1160, 700), CanvasShotWindow::Column::inspector);
  ui.select({shot.id}, shot.id);
  ASSERT_TRUE(window.show());

  const std::shared_ptr<PreviewSurface> surface = engine.surface();
  ASSERT_NE(surface, nullptr);
  std::thread render([surface] { surface->present(testCard(surface->drawableSize())); });
  render.join();
  ASSERT_TRUE(window.waitForPicture([](const QImage& g) {
    return g.pixelColor(g.width() / 2, g.height() / 5) != QColor(Qt::black);
  }));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-video-inspector.png")));
  ASSERT_NE(qobject_cast<VideoClipInspector*>(window.panel->inspector()), nullptr);

  ui.select({shot.id, second.id, sound.id}, second.id);
  QTest::qWait(200);
  ASSERT_NE(qobject_cast<MultiSelectionInspector*>(window.panel->inspector()), nullptr);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-multi-inspector.png")));

  ui.deselectAll();
  ProjectState audioOnly;
  audioOnly.audio = {sound};
  store.load(audioOnly);
  QTest::qWait(200);
  EXPECT_TRUE(window.save(QStringLiteral("canvas-empty.png")));
}

}  // namespace
