// A picture of the preview canvas showing a card placed behind the people
// of the committed walking clip, saved as
// <build>/tests/screenshots/canvas-behind-subject.png: a solid magenta card
// fills the frame, and the walkers, cut out by person mattes made on the
// device, stand in front of it. Under Xvfb (scripts/screenshot-canvas.sh) it
// is a grab of the X screen; on the offscreen platform, of what Qt drew.

#include "Engine/Playback/PlaybackController.h"
#include "Engine/Subject/SubjectMaskCache.h"

#include "CanvasShotScene.h"
#include "CanvasShotWindow.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSemaphore>
#include <QTemporaryDir>

namespace {

TEST(CanvasScreenshot, CardBehindTheWalkers) {
  QTemporaryDir mattes;
  SubjectMaskCache cache(SubjectMaskCache::Options{mattes.filePath("mattes"), {}});
  SubjectMaskCache::useSharedForTesting(&cache);

  const QUrl walking = QUrl::fromLocalFile(
      QStringLiteral(QT_TESTCASE_SOURCEDIR "/fixtures/faces/people-walking.mp4"));
  // The preview never waits for a matte: bake the clip first, as the
  // background bake does once the project is open.
  QSemaphore baked;
  cache.prebake(walking, 1, 1.5, SubjectMaskMode::person(), std::nullopt,
                SubjectMaskCache::Priority::userInitiated, [&](double p) {
                  if (p >= 1) baked.release();
                });
  ASSERT_TRUE(baked.tryAcquire(1, TestSupport::hangGuardMs()));

  {
    // The mattes reach the preview through the player, as the app gives
    // them.
    CanvasShotScene scene(CanvasShotScene::Engine::playback);
    scene.playback()->setSubjectMattes(SubjectMaskCache::renderProvider());
    auto [store, ui, engine] = scene.parts();
    ProjectState doc;
    doc.ratio = CanvasRatio::classic;
    VideoClip shot;
    shot.name = QStringLiteral("Plaza");
    shot.sourceURL = walking;
    shot.sourceStart = 1;
    shot.sourceDuration = 0.5;
    doc.clips = {shot};
    MotionLayer card;
    card.kind = MotionLayer::Kind::rect;
    card.widthRel = 1;
    card.heightRel = 1;
    card.colorHex = QStringLiteral("#FF00FF");
    MotionClip title;
    title.name = QStringLiteral("Card");
    title.spec.durationSeconds = 0.5;
    title.spec.layers = {card};
    title.track = 1;
    title.behindSubject = SubjectMaskMode::person();
    doc.motions = QList<MotionClip>{title};
    scene.show(doc, 0.25);

    CanvasShotWindow window(store, ui, engine, QSize(900, 600));
    ASSERT_TRUE(window.show());
    // Magenta over most of the picture, and the walkers (not magenta) in
    // its middle band.
    EXPECT_TRUE(window.waitForPicture([](const QImage& g) {
      int magenta = 0, other = 0;
      const int y = int(g.height() * 0.42);
      for (int x = 0; x < g.width(); ++x) {
        const QColor c = g.pixelColor(x, y);
        (c.red() > 200 && c.green() < 60 && c.blue() > 200 ? magenta : other)++;
      }
      return magenta > g.width() / 3 && other > 4;
    }));
    EXPECT_TRUE(window.save(QStringLiteral("canvas-behind-subject.png")));
  }
  SubjectMaskCache::useSharedForTesting(nullptr);
}

}  // namespace
