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
#include "support/TestSupport.h"
#include "UI/Timeline/TimelineFixture.h"
#include "UI/Timeline/TimelineToolbar.h"
#include "UI/Timeline/TimelineToolButton.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace MotionRenderer;

constexpr int kW = 1920;
constexpr int kH = 1080;

using Hooks = MotionRenderFixtures::TitleRenderScope;

// The columns and summed coverage of cream ink over the flat footage.
struct Ink {
  QRect box;
  double sum = 0;
};

Ink inkOf(const QByteArray& rgb) {
  const double bg = 0.2126 * 0x30 + 0.7152 * 0x50 + 0.0722 * 0x70;
  const double fg = 0.2126 * 0xF1 + 0.7152 * 0xEC + 0.0722 * 0xE5;
  Ink ink;
  const auto* p = reinterpret_cast<const uchar*>(rgb.constData());
  int left = kW, right = -1, top = kH, bottom = -1;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uchar* q = p + (qsizetype(y) * kW + x) * 3;
      const double c =
          std::clamp((0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2] - bg) / (fg - bg), 0.0, 1.0);
      if (c < 0.06) continue;
      ink.sum += c;
      if (c > 0.5) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  if (right >= 0) ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
  return ink;
}

std::optional<Ink> exported(const ProjectState& state, const QString& name) {
  const QDir dir(TestSupport::sandboxRoot());
  const QUrl movie = QUrl::fromLocalFile(dir.filePath(name + ".mp4"));
  Exporter exporter;
  QCoro::waitFor(exporter.exportProject(state, Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd1080, movie));
  if (exporter.lastError()) return std::nullopt;
  const QString raw = dir.filePath(name + ".rgb");
  if (!TestSupport::runFfmpeg({"-ss", "1", "-i", movie.toLocalFile(), "-frames:v", "1", "-pix_fmt",
                               "rgb24", "-f", "rawvideo", raw}))
    return std::nullopt;
  QFile f(raw);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  if (bytes.size() != qsizetype(kW) * kH * 3) return std::nullopt;
  return inkOf(bytes);
}

TEST(StyledTitleExport, TheTitleButtonsTitleExportsInTheStylesFont) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const Hooks hooks;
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

  const std::optional<Ink> ours = exported(styled, "styled-title");
  const std::optional<Ink> unstyled = exported(plain, "unstyled-title");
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
