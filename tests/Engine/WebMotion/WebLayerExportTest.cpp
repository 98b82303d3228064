// A project with a web layer, end to end: the export bakes the layer first
// and the written movie shows the document's block where its clock puts
// it; the live preview shows nothing, then the layer once it is baked,
// without any user action.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Engine/WebMotion/WebBake.h"
#include "Platform/NotificationHub.h"
#include "Platform/Preview/PreviewSurface.h"
#include "Platform/Web/DevToolsBrowser.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kW = 1280, kH = 720;

// A block 1/32 of the page wide moving 1/64 of the page width a frame on a
// transparent page: at 1280 × 720, 40 px moving 20 px a frame, 300 px from
// the top. In units of the page, so a preview's smaller page shows the same
// picture.
ProjectState project(const QString& tag) {
  MotionLayer web;
  web.kind = MotionLayer::Kind::web;
  web.sizeRel = 1;
  web.html = R"x(<html><body style="margin:0">
    <div data-qor="block" style="position:absolute;top:41.6667vh;width:3.125vw;height:5.5556vh;
         background:#ff3366;left:calc(var(--frame) * 1.5625vw)"></div></body></html><!-- )x" +
             tag + " -->";
  MotionClip m;
  m.name = "web";
  m.spec.durationSeconds = 1;
  m.spec.layers = {web};
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  s.motions = QList<MotionClip>{m};
  return s;
}

bool haveTools() {
  return !TestSupport::ffmpegPath().isEmpty() && !Web::DevToolsBrowser::findProgram().isEmpty();
}

TEST(WebLayerExport, TheExportBakesFirstAndShowsTheBlockWhereTheClockPutsIt) {
  if (!haveTools()) GTEST_SKIP() << "ffmpeg and the headless browser are needed";
  VideoFrameCache::clear();
  const QDir dir(TestSupport::sandboxRoot());
  const QUrl to = QUrl::fromLocalFile(dir.filePath("web.mp4"));
  Exporter exporter;
  bool sawBaking = false;
  QObject::connect(&exporter, &Exporter::changed, [&] { sawBaking |= exporter.isBaking(); });
  const ExportOutcome outcome = QCoro::waitFor(exporter.exportProject(
      project("export"), Exporter::Format::mp4H264, Exporter::Resolution::hd720, to));
  ASSERT_EQ(outcome.status, ExportOutcome::Status::succeeded)
      << outcome.error.value_or(QString()).toStdString();
  EXPECT_TRUE(sawBaking);

  const QByteArray bytes = MediaFiles::decode(to.toLocalFile(), {.frames = 30});
  const qsizetype frameBytes = qsizetype(kW) * kH * 3;
  ASSERT_GE(bytes.size(), frameBytes * 30);
  for (int frame : {0, 15, 29}) {
    SCOPED_TRACE(frame);
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + frame * frameBytes;
    auto at = [&](int x, int y) { return p + (qsizetype(y) * kW + x) * 3; };
    const uchar* inside = at(frame * 20 + 20, 320);
    EXPECT_NEAR(inside[0], 0xff, 12);
    EXPECT_NEAR(inside[1], 0x33, 12);
    EXPECT_NEAR(inside[2], 0x66, 12);
    const uchar* after = at(frame * 20 + 80, 320);
    EXPECT_LT(after[0], 20) << "the page's unpainted area stays see-through";
  }
}

TEST(WebLayerExport, AnExportFailsWhenAWebLayerCannotBeBaked) {
  ProjectState state = project("empty");
  MotionClip m = state.motions.first();
  m.spec.layers[0].html = QStringLiteral("   ");
  state.motions = QList<MotionClip>{m};
  const QDir dir(TestSupport::sandboxRoot());
  Exporter exporter;
  const ExportOutcome outcome = QCoro::waitFor(
      exporter.exportProject(state, Exporter::Format::mp4H264, Exporter::Resolution::hd720,
                             QUrl::fromLocalFile(dir.filePath("empty.mp4"))));
  EXPECT_EQ(outcome.status, ExportOutcome::Status::failed);
  EXPECT_EQ(outcome.error.value_or(QString()),
            "Export failed: web layer could not be baked: the web layer has no html");
  EXPECT_FALSE(QFile::exists(dir.filePath("empty.mp4")));
}

TEST(WebLayerExport, ThePreviewShowsTheLayerOnceItIsBaked) {
  if (!haveTools()) GTEST_SKIP() << "ffmpeg and the headless browser are needed";
  VideoFrameCache::clear();
  PlaybackController controller;  // wakes its preview on WebMotionBaker.didBake
  PreviewEngine& engine = controller.engine();
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(kW / 4, kH / 4));
  const ProjectState state = project("preview");
  engine.update(state);
  engine.clock().pin(0.5);  // frame 15: the block at 300 px, 75 px in the preview
  engine.setSurface(surface);
  int baked = 0;
  QObject listening;  // the observer goes with it
  NotificationHub::shared().addObserver(WebMotionBaker::didBakeNotification(), &listening,
                                        [&](const QVariant&) { ++baked; });
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !surface->currentFrame().isNull(); }));
  const QImage before = surface->currentFrame();
  EXPECT_LT(qRed(before.pixel(80, 80)), 40) << "nothing drawn before the bake";
  ASSERT_TRUE(TestSupport::waitUntil([&] { return baked > 0; }, 60000));
  // No markDirty here: the controller's watch wakes the preview.
  QRgb seen = 0;
  EXPECT_TRUE(TestSupport::waitUntil([&] {
    seen = surface->currentFrame().pixel(80, 80);
    return qRed(seen) > 200;
  })) << std::hex
      << seen;
}

}  // namespace
