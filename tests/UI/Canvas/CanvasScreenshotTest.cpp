// Pictures of the preview canvas beside the inspector column, saved in
// <build>/tests/screenshots/: a presented frame with the video clip
// inspector (canvas-video-inspector.png), the same canvas with the
// multi-selection inspector (canvas-multi-inspector.png) and the empty state
// of an audio-only project (canvas-empty.png). Under Xvfb
// (scripts/screenshot-canvas.sh) they are grabs of the X screen; on the
// offscreen platform, of what Qt drew.

#include "UI/Canvas/PreviewView.h"

#include "Design/QorColors.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Preview/PreviewSurface.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/MultiSelectionInspector.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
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

QImage screenOrWindow(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull() || shot.toImage().pixelColor(2, 2) != QorColors::bg) shot = window.grab();
  return shot.toImage();
}

TEST(CanvasScreenshot, FrameWithTheVideoAndMultiSelectionInspectors) {
  QTemporaryDir root;
  UserDefaults defaults(root.path() + QStringLiteral("/defaults.conf"));
  ProjectStore store;
  EditorUIState ui(defaults, ShortcutPreset::qor);
  // Ticks are not run: the tests watch the hand-off and present frames themselves.
  PreviewEngine engine{PreviewEngine::Options{.renderThread = false}};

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

  QWidget window;
  window.setAutoFillBackground(true);
  QPalette dark = window.palette();
  dark.setColor(QPalette::Window, QorColors::bg);
  window.setPalette(dark);
  auto* preview = new PreviewView(store, ui, engine, &window);
  auto* panel = new InspectorPanel({store, ui, engine}, &window);
  window.move(0, 0);
  window.resize(1160, 700);
  preview->setGeometry(24, 24, 1160 - InspectorPanel::kWidth - 48, 700 - 48);
  panel->setGeometry(1160 - InspectorPanel::kWidth, 0, InspectorPanel::kWidth, 700);
  ui.select({shot.id}, shot.id);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  const std::shared_ptr<PreviewSurface> surface = engine.surface();
  ASSERT_NE(surface, nullptr);
  std::thread render([surface] { surface->present(testCard(surface->drawableSize())); });
  render.join();
  PreviewSurfaceView* host = preview->surfaceView();
  ASSERT_TRUE(TestSupport::waitUntil([&] {
    const QImage g = host->grab().toImage();
    return g.pixelColor(g.width() / 2, g.height() / 5) != QColor(Qt::black);
  }));
  QTest::qWait(200);

  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/canvas-video-inspector.png")));
  ASSERT_NE(qobject_cast<VideoClipInspector*>(panel->inspector()), nullptr);

  ui.select({shot.id, second.id, sound.id}, second.id);
  QTest::qWait(200);
  ASSERT_NE(qobject_cast<MultiSelectionInspector*>(panel->inspector()), nullptr);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/canvas-multi-inspector.png")));

  ui.deselectAll();
  ProjectState audioOnly;
  audioOnly.audio = {sound};
  store.load(audioOnly);
  QTest::qWait(200);
  EXPECT_TRUE(screenOrWindow(window).save(folder + QStringLiteral("/canvas-empty.png")));
}

}  // namespace
