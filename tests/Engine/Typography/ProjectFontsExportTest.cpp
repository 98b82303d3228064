// A project whose title names a family this machine lacks: once its fonts
// are fetched from the (stand-in) font service as opening the project does,
// the exported movie shows the title in that family, not the fallback.
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderFixtures.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "Engine/Typography/QorFonts.h"
#include "FontFixtures.h"
#include "support/ExportFrames.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTask>
#include <QDir>

namespace {

using namespace MotionRenderer;

}  // namespace

TEST(ProjectFontsExport, AFetchedFamilyReachesTheExport) {
  const FontFixtures::FreshFontsFolder fonts;
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  StandInBackend service;
  service.useAsFontService();
  FontFixtures::useCatalog({FontFixtures::family(QStringLiteral("Vellum Serif"), {400, 700})});
  FontFixtures::serveFonts(
      service,
      {{QStringLiteral("VellumSerif-400"), FontFixtures::vellum(QStringLiteral("DejaVuSerif.ttf"))},
       {QStringLiteral("VellumSerif-700"),
        FontFixtures::vellum(QStringLiteral("DejaVuSerif-Bold.ttf"))}});
  ASSERT_FALSE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  VideoFrameCache::clear();
  const QDir dir(TestSupport::sandboxRoot());
  const QString footage = dir.filePath("fonts-footage.mov");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=0x202020:s=1280x720:r=30:d=2", "-c:v", "png", footage}));
  ProjectState state;
  state.ratio = CanvasRatio::wide;
  VideoClip shot;
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 2;
  state.clips.append(shot);
  MotionClip title = *TextCreate::titleClip(QStringLiteral("Quiet Harbour"), 0, state);
  ASSERT_FALSE(title.spec.layers.isEmpty());
  title.spec.layers[0].fontName = QStringLiteral("Vellum Serif");
  title.spec.layers[0].fontWeight = QStringLiteral("regular");
  title.spec.layers[0].sizeRel = 0.15;
  state.motions = QList<MotionClip>{title};

  // One second in, as 8-bit grey.
  const auto exported = [&](const QString& name) {
    const ExportFrames::Exported movie = ExportFrames::exportAndDecode(
        state, dir.filePath(name + QStringLiteral(".mp4")), Exporter::Resolution::hd720,
        {.pixelFormat = "gray", .seekSeconds = 1, .frames = 1});
    EXPECT_FALSE(movie.error);
    return movie.frames;
  };
  const QByteArray fallback = exported(QStringLiteral("fonts-before"));
  QCoro::waitFor(QorFonts::ensureFamilies(state));  // as opening the project does
  EXPECT_TRUE(QorFonts::isAvailable(QStringLiteral("Vellum Serif")));
  EXPECT_EQ(service.requests(QStringLiteral("/css2")).size(), 2);  // 400 and 700
  const QByteArray fetched = exported(QStringLiteral("fonts-after"));
  ASSERT_EQ(fallback.size(), 1280 * 720);
  ASSERT_EQ(fetched.size(), fallback.size());

  // Ink: pixels well above the footage; how many changed between the two.
  qint64 inkBefore = 0, inkAfter = 0, changed = 0;
  for (qsizetype i = 0; i < fallback.size(); ++i) {
    const bool a = uchar(fallback[i]) > 128, b = uchar(fetched[i]) > 128;
    inkBefore += a;
    inkAfter += b;
    changed += a != b;
  }
  EXPECT_GT(inkBefore, 1000);
  EXPECT_GT(inkAfter, 1000);
  EXPECT_GT(changed, std::min(inkBefore, inkAfter) / 5) << "the title looks the same in both";

  // A second opening finds the family available and fetches nothing.
  const qsizetype requests = service.requests().size();
  QCoro::waitFor(QorFonts::ensureFamilies(state));
  EXPECT_EQ(service.requests().size(), requests);
}
