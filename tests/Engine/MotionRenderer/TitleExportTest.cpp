// A title made by the title command reaches the exported movie where the
// ffmpeg command's drawtext filter puts the same text (same font file,
// size and position) over the same footage: the ink boxes agree within
// 2 px per edge and the summed ink within 3 %. The difference picture is
// written beside the movies (title-difference.png in the sandbox, or in
// $QOR_TITLE_DIFF when set).

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderFixtures.h"
#include "Engine/MotionRenderer/TextLayout.h"
#include "Engine/MotionRenderer/TextPainter.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <cmath>
#include <cstdio>

namespace {

using namespace MotionRenderer;

constexpr int kW = 1920;
constexpr int kH = 1080;
const QString kText = QStringLiteral("Qor Title");

QString fontFile(const QString& pattern) {
  QProcess fc;
  fc.start(QStringLiteral("fc-match"), {QStringLiteral("-f"), QStringLiteral("%{file}"), pattern});
  fc.waitForFinished(TestSupport::hangGuardMs());
  return QString::fromUtf8(fc.readAllStandardOutput()).trimmed();
}

TEST(TitleExport, MatchesDrawtextOverTheSameFootage) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QString font = fontFile(QStringLiteral("Inter:bold"));
  ASSERT_TRUE(QFile::exists(font)) << "fonts-inter is not installed";
  VideoFrameCache::clear();
  const QDir dir(TestSupport::sandboxRoot());
  const QString footage = dir.filePath("title-footage.mov");
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x305070:s=1920x1080:r=30:d=4",
                                      "-c:v", "png", "-pix_fmt", "rgb24", footage}));

  ProjectState state;
  state.ratio = CanvasRatio::wide;
  VideoClip shot;
  shot.sourceURL = QUrl::fromLocalFile(footage);
  shot.sourceDuration = 4;
  state.clips.append(shot);
  MotionClip title = *TextCreate::titleClip(kText, 0, state);
  ASSERT_EQ(title.spec.layers.size(), 1);
  MotionLayer& layer = title.spec.layers[0];
  layer.fontName = QStringLiteral("Inter");
  layer.fontWeight = QStringLiteral("bold");
  layer.sizeRel = 120.0 / kH;
  layer.shadowColorHex.reset();
  state.motions = QList<MotionClip>{title};

  const QUrl ours = QUrl::fromLocalFile(dir.filePath("title-ours.mp4"));
  Exporter exporter;
  QCoro::waitFor(
      exporter.exportProject(state, Exporter::Format::mp4H264, Exporter::Resolution::hd1080, ours));
  ASSERT_FALSE(exporter.lastError());

  // Where our renderer puts the first line's pen and baseline on the frame.
  const std::optional<LaidOutText> laid = layoutText(layer, QSizeF(kW, kH), std::nullopt);
  ASSERT_TRUE(laid);
  ASSERT_NEAR(laid->fontSize, 120, 1e-6);
  const TextCanvas tc = textCanvas(layer, *laid, 1);
  const QSizeF raster(std::ceil(tc.size.width()), std::ceil(tc.size.height()));
  const double rasterLeft = layer.x * kW - raster.width() / 2;
  const double rasterTop = layer.y * kH - raster.height() / 2;
  const double pen = rasterLeft + tc.rect.left() + laid->lines.at(0).left;
  const double baseline = rasterTop + tc.rect.top() + laid->lines.at(0).baseline;
  // drawtext sets its baseline at y + the tallest glyph's top (whole
  // pixels) and the pen at x.
  const double ascent =
      std::ceil(laid->lines.at(0).baseline - laid->outline().boundingRect().top());
  const int x = int(std::lround(pen));
  const int y = int(std::lround(baseline - ascent));

  const QString peer = dir.filePath("title-peer.mp4");
  const QString graph =
      QStringLiteral(
          "drawtext=fontfile=%1:text='%2':fontsize=120:fontcolor=0xF1ECE5:x=%3:y=%4,"
          "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p")
          .arg(font, kText)
          .arg(x)
          .arg(y);
  ASSERT_TRUE(TestSupport::runFfmpeg({"-i", footage, "-vf", graph, "-c:v", "libx264", "-crf", "16",
                                      "-colorspace", "bt709", "-color_primaries", "bt709",
                                      "-color_trc", "bt709", peer}));

  // One second in: both frames as RGB.
  const MediaFiles::RawVideo oneSecondIn{.seekSeconds = 1, .frames = 1};
  const QByteArray a = MediaFiles::decode(ours.toLocalFile(), oneSecondIn);
  const QByteArray b = MediaFiles::decode(peer, oneSecondIn);
  ASSERT_EQ(a.size(), qsizetype(kW) * kH * 3);
  ASSERT_EQ(b.size(), a.size());
  const double bg = 0.2126 * 0x30 + 0.7152 * 0x50 + 0.0722 * 0x70;
  const double fg = 0.2126 * 0xF1 + 0.7152 * 0xEC + 0.0722 * 0xE5;
  const MediaFiles::Ink mine = MediaFiles::inkOf(a, QSize(kW, kH), bg, fg);
  const MediaFiles::Ink theirs = MediaFiles::inkOf(b, QSize(kW, kH), bg, fg);
  ASSERT_FALSE(mine.box.isEmpty());
  ASSERT_FALSE(theirs.box.isEmpty());
  std::printf(
      "ink boxes: ours (%d, %d)-(%d, %d), drawtext (%d, %d)-(%d, %d); ink %.0f vs %.0f "
      "(%.2f %%)\n",
      mine.box.left(), mine.box.top(), mine.box.right(), mine.box.bottom(), theirs.box.left(),
      theirs.box.top(), theirs.box.right(), theirs.box.bottom(), mine.sum, theirs.sum,
      100 * (mine.sum - theirs.sum) / theirs.sum);
  EXPECT_NEAR(mine.box.left(), theirs.box.left(), 2);
  EXPECT_NEAR(mine.box.right(), theirs.box.right(), 2);
  EXPECT_NEAR(mine.box.top(), theirs.box.top(), 2);
  EXPECT_NEAR(mine.box.bottom(), theirs.box.bottom(), 2);
  EXPECT_NEAR(mine.sum / theirs.sum, 1, 0.03);

  // The difference: ours in red, drawtext's in green, both in yellow.
  const QRect around = mine.box.united(theirs.box).adjusted(-20, -20, 20, 20);
  QImage difference(around.size(), QImage::Format_RGB32);
  for (int yy = 0; yy < around.height(); ++yy)
    for (int xx = 0; xx < around.width(); ++xx) {
      const QPoint p = around.topLeft() + QPoint(xx, yy);
      difference.setPixel(xx, yy,
                          qRgb(qGray(mine.coverage.pixel(p)), qGray(theirs.coverage.pixel(p)), 0));
    }
  const QByteArray where = qgetenv("QOR_TITLE_DIFF");
  EXPECT_TRUE(difference.save(where.isEmpty() ? dir.filePath("title-difference.png")
                                              : QString::fromLocal8Bit(where)));
}

}  // namespace
