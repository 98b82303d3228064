// A picture of the preview canvas showing a motion clip over footage, saved
// as <build>/tests/screenshots/canvas-motion.png: a video layer of four
// colour blocks drawn at a fifth of the width, turned 10 degrees, at half
// opacity, three times across a flat blue-grey shot. Under Xvfb
// (scripts/screenshot-canvas.sh) it is a grab of the X screen; on the
// offscreen platform, of what Qt drew.

#include "UI/Canvas/PreviewView.h"

#include "Engine/Composition/FrameComposer.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/PreviewSurfaceView.h"

#include "CanvasShotScene.h"
#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

TEST(CanvasScreenshot, MotionClipOverFootage) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QStringList png{"-c:v", "png", "-pix_fmt", "rgb24"};
  const QString footage =
      CanvasShotScene::footage("motion-footage.mov", "color=c=0x305070:s=1280x720:r=30:d=2", png);
  const QString layer = CanvasShotScene::footage(
      "motion-layer.mov",
      "color=c=0xd04020:s=1280x720:r=30:d=2,drawbox=x=0:y=0:w=640:h=360:color=0x20c040:t=fill,"
      "drawbox=x=640:y=360:w=640:h=360:color=0x2040e0:t=fill",
      png);
  ASSERT_FALSE(footage.isEmpty());
  ASSERT_FALSE(layer.isEmpty());

  CanvasShotScene scene;
  auto [store, ui, engine] = scene.parts();

  ProjectState doc;
  VideoClip shot;
  shot.name = QStringLiteral("Harbour");
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 2;
  doc.clips = {shot};
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(layer);
  asset.duration = 2;
  doc.library = {asset};
  MotionLayer l;
  l.kind = MotionLayer::Kind::video;
  l.assetId = uuidText(asset.id);
  l.sizeRel = 0.4;
  l.scale = 0.5;
  l.rotationDeg = 10;
  l.opacity = 0.5;
  l.repeatCount = 3;
  l.x = 0.2;
  l.repeatOffsetX = 0.3;
  MotionClip m;
  m.name = QStringLiteral("Blocks");
  m.spec.durationSeconds = 2;
  m.spec.layers = {l};
  doc.motions = QList<MotionClip>{m};
  scene.show(doc, 1.0);

  CanvasShotWindow window(store, ui, engine, QSize(900, 560));
  ASSERT_TRUE(window.show());

  // The layer's stills arrive in the background: wait until the middle
  // copy's green block shows over the footage.
  EXPECT_TRUE(window.waitForPicture([](const QImage& g) {
    const QColor c = g.pixelColor(g.width() / 2 - g.width() / 32, g.height() / 2 - g.height() / 36);
    return c.green() > 110 && c.red() < 60;
  }));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-motion.png")));
}

}  // namespace
