// The canvas at a paused playhead is the export's frame there. After J and
// K, T adds a title at the playhead; the live preview, pinned where the
// playhead stands, and the export's frame of the same index are drawn
// through the one compositor, and both show the title, while the export's
// frame before it does not.

#include "PlaybackTestPeer.h"

#include "Engine/Composition/CompositionBuilder.h"
#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Engine/EditorState/EditorCommands.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Shortcuts/PlaybackTransport.h"
#include "Platform/Image/PixelOps.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr QSize kPicture(320, 180);

// A black still, the picture under the title.
QString blackStill() {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(QStringLiteral("black.png"));
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image.save(path) ? path : QString();
}

// Pixels bright enough to be the title's ink (the frame is black without it).
int inkOf(const QImage& frame) {
  int ink = 0;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x)
      if (QColor(frame.pixel(x, y)).lightness() > 160) ++ink;
  return ink;
}

struct NoAgentRun : AgentRunControl {
  bool isRunning() const override { return false; }
  void stop() override {}
};

TEST(CanvasExportFrame, ATitleAddedAtThePlayheadIsInTheCanvasAndTheExportFrameThere) {
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    SCOPED_TRACE(::testing::Message() << rate << " fps");
    const QString still = blackStill();
    ASSERT_FALSE(still.isEmpty());
    ProjectState doc;
    doc.clips.append(PlaybackDocs::video(0, 12, 1, QUrl::fromLocalFile(still)));
    doc.frameRate = rate;
    ProjectStore store;
    store.load(doc);
    PlaybackController player;
    auto uptime = std::make_shared<double>(100.0);
    PlaybackControllerTestPeer::useUptime(player, uptime);
    player.attach(store);
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")));
    EditorUIState ui(defaults, ShortcutPreset::qor);
    PlaybackTransport transport(player);
    NoAgentRun agent;
    const EditorCommandTargets targets{store, transport, ui, agent};

    player.seek(9);
    ASSERT_TRUE(EditorCommands::run(EditorCommand::shuttleReverse, targets));
    *uptime += 0.4175;
    ASSERT_TRUE(EditorCommands::run(EditorCommand::shuttleStop, targets));
    ASSERT_TRUE(EditorCommands::run(EditorCommand::addText, targets));
    ASSERT_EQ(store.state().motions.size(), 1);
    const FrameGrid grid = FrameGrid::of(rate);
    const qint64 n = grid.nearestFrame(player.currentTime());
    // Only the title draws light pixels over the black still.
    const ProjectState state = store.state();

    PreviewEngine preview(PreviewEngine::Options{false});
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(kPicture);
    preview.setSurface(surface);
    preview.update(state);
    preview.clock().pin(*player.previewClock().override());
    TestSupport::waitUntil([&] { return preview.renderOnce().presented; });
    const QImage canvas = surface->currentFrame();
    ASSERT_FALSE(canvas.isNull());

    const CompositionBuilder::Built built =
        CompositionBuilder::buildNow(state, {/*exact=*/true, /*includeVideo=*/true});
    const auto video =
        CompositionBuilder::makeVideoComposition(built.layers, state, kPicture, true);
    ASSERT_TRUE(video);
    VideoCompositionRenderer renderer(*video, makeCompositionFrameSource(built.composition));
    QList<QImage> exported;
    const auto error = renderer.render({n - 1, 2}, {}, nullptr, [&](const RenderedFrame& f) {
      exported.append(Pixels::toWorking(f.frame));
      return true;
    });
    ASSERT_FALSE(error);
    ASSERT_EQ(exported.size(), 2);

    EXPECT_EQ(inkOf(exported[0]), 0) << "the frame before the playhead has no title";
    const int exportInk = inkOf(exported[1]);
    EXPECT_GT(exportInk, 100) << "the export's frame at the playhead has the title";
    EXPECT_NEAR(inkOf(canvas), exportInk, exportInk / 10 + 10)
        << "the canvas at the playhead shows the same title";
  }
}

}  // namespace
