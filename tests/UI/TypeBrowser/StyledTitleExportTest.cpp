// A title made by the timeline's title button carries the default style
// into the exported movie: its ink has the width our layout gives the
// style's font, and differs from the same title left unstyled.
#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderFixtures.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "support/ExportFrames.h"
#include "support/TestSupport.h"
#include "UI/Timeline/TimelineFixture.h"
#include "UI/Timeline/TimelineToolbar.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <QCoroTask>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace MotionRenderer;

constexpr int kW = 1920;
constexpr int kH = 1080;

// The ink of the cream title over the flat footage, one second into the
// export of `state`.
std::optional<MediaFiles::Ink> exported(const ProjectState& state, const QString& name) {
  const QDir dir(TestSupport::sandboxRoot());
  const ExportFrames::Exported movie =
      ExportFrames::exportAndDecode(state, dir.filePath(name + ".mp4"),
                                    Exporter::Resolution::hd1080, {.seekSeconds = 1, .frames = 1});
  if (movie.error || movie.frames.size() != qsizetype(kW) * kH * 3) return std::nullopt;
  return MediaFiles::inkOf(movie.frames, QSize(kW, kH), MediaFiles::luma(0x305070),
                           MediaFiles::luma(0xF1ECE5));
}

TEST(StyledTitleExport, TheTitleButtonsTitleExportsInTheStylesFont) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  VideoFrameCache::clear();
  const QString footage = QDir(TestSupport::sandboxRoot()).filePath("styled-footage.mov");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x305070:s=1920x1080:r=30:d=4",
                                      "-c:v", "png", "-pix_fmt", "rgb24", footage}));
  TimelineTest::Services s;
  ProjectState doc;
  doc.ratio = CanvasRatio::wide;
  VideoClip shot;
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 4;
  doc.clips.append(shot);
  s.store.load(doc);

  QWidget window;
  auto* bar = new TimelineToolbar(s.store, s.ui, s.playhead, s.keyBindings, &window);
  bar->setTitleFactory(&TextCreate::titleClip);
  window.resize(900, 60);
  bar->resize(900, TimelineToolbar::kHeight);
  window.show();
  QTest::mouseClick(bar->findChild<TimelineToolButton*>(QStringLiteral("titleTool")),
                    Qt::LeftButton);
  const ProjectState styled = s.store.state();
  ASSERT_EQ(styled.motions.size(), 1);
  const MotionLayer layer = styled.motions[0].spec.layers.value(0);
  ASSERT_EQ(layer.fontName, QStringLiteral("Inter Display"));  // "clean-title"

  ProjectState plain = styled;
  MotionLayer bare;
  bare.text = layer.text;
  bare.sizeRel = layer.sizeRel;
  bare.y = layer.y;
  plain.motions[0].spec.layers = {bare};

  const std::optional<MediaFiles::Ink> ours = exported(styled, "styled-title");
  const std::optional<MediaFiles::Ink> unstyled = exported(plain, "unstyled-title");
  ASSERT_TRUE(ours && unstyled);
  ASSERT_FALSE(ours->box.isEmpty());
  ASSERT_FALSE(unstyled->box.isEmpty());
  const std::optional<LaidOutText> laid = layoutText(layer, QSizeF(kW, kH), std::nullopt);
  ASSERT_TRUE(laid);
  const double styledWidth = laid->outline().boundingRect().width();
  std::printf("ink width: styled %d (layout %.1f), unstyled %d; ink %.0f vs %.0f\n",
              ours->box.width(), styledWidth, unstyled->box.width(), ours->sum, unstyled->sum);
  EXPECT_NEAR(ours->box.width(), styledWidth, 4);
  EXPECT_GT(std::abs(ours->box.width() - unstyled->box.width()) +
                std::abs(ours->sum - unstyled->sum) / unstyled->sum * 100,
            4);
}

}  // namespace
