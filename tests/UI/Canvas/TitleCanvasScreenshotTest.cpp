// A picture of the preview canvas showing a title over footage, saved as
// <build>/tests/screenshots/canvas-title.png: the title command's clip with
// its font set to Inter Bold, drawn by the renderer's text painter over a
// flat blue-grey shot. Under Xvfb (scripts/screenshot-canvas.sh) it is a
// grab of the X screen; on the offscreen platform, of what Qt drew.

#include "UI/Canvas/PreviewView.h"

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/TextPainter.h"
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

TEST(CanvasScreenshot, TitleOverFootage) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString footage =
      CanvasShotScene::footage("title-footage.mov", "testsrc2=s=1280x720:r=30:d=2,hue=s=0.35",
                               {"-c:v", "png", "-pix_fmt", "rgb24"});
  ASSERT_FALSE(footage.isEmpty());

  CanvasShotScene scene;
  auto [store, ui, engine] = scene.parts();

  ProjectState doc;
  VideoClip shot;
  shot.name = QStringLiteral("Harbour");
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 2;
  doc.clips = {shot};
  MotionClip title = *TextCreate::titleClip(QStringLiteral("Harbour at dawn"), 0, doc);
  MotionLayer& layer = title.spec.layers[0];
  layer.fontName = QStringLiteral("Inter");
  layer.fontWeight = QStringLiteral("bold");
  layer.shadowColorHex = QStringLiteral("#000000");
  doc.motions = QList<MotionClip>{title};
  scene.show(doc, 1.0);

  CanvasShotWindow window(store, ui, engine, QSize(900, 560));
  ASSERT_TRUE(window.show());

  // The footage arrives in the background: wait until the title's light
  // ink shows a little above the middle of the picture.
  EXPECT_TRUE(window.waitForPicture([](const QImage& g) {
    int light = 0;
    const int y = int(g.height() * 0.42);
    for (int x = 0; x < g.width(); ++x) {
      const QColor c = g.pixelColor(x, y);
      if (c.red() > 225 && c.green() > 220 && c.blue() > 210) ++light;
    }
    return light > g.width() / 20;
  }));
  EXPECT_TRUE(window.save(QStringLiteral("canvas-title.png")));
}

}  // namespace
