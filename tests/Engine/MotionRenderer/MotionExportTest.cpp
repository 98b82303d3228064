// A motion clip's video layer reaches the exported movie where the ffmpeg
// command's filtergraph puts the same placement (scale, rotate, alpha,
// overlay), and shows in the live preview.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Platform/Media/ExportProbe.h"
#include "Platform/Preview/PreviewSurface.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QThread>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;

// The composer draws motion clips through the renderer for a test's
// lifetime.
// Lossless RGB sources, so that no YUV matrix stands between the two
// renderers: flat footage, and a layer movie of four large colour blocks.
struct Sources {
  QString footage;
  QString layer;
};

Sources makeSources(const QDir& dir) {
  Sources s{dir.filePath("footage.mov"), dir.filePath("layer.mov")};
  const QString size = QStringLiteral("s=%1x%2:r=30:d=1").arg(kW).arg(kH);
  if (!TestSupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=0x305070:" + size, "-c:v", "png",
                               "-pix_fmt", "rgb24", s.footage}))
    return {};
  const QString blocks = "color=c=0xd04020:" + size +
                         ",drawbox=x=0:y=0:w=640:h=360:color=0x20c040:t=fill"
                         ",drawbox=x=640:y=360:w=640:h=360:color=0x2040e0:t=fill";
  if (!TestSupport::runFfmpeg(
          {"-f", "lavfi", "-i", blocks, "-c:v", "png", "-pix_fmt", "rgb24", s.layer}))
    return {};
  return s;
}

// Footage under a motion clip whose video layer is drawn at half of 0.4 of
// the width, turned 10 degrees, at half opacity, three times across.
ProjectState project(const Sources& src) {
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(src.footage);
  c.sourceDuration = 1;
  s.clips.append(c);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(src.layer);
  asset.duration = 1;
  s.library.append(asset);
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
  l.y = 0.5;
  MotionClip m;
  m.spec.durationSeconds = 1;
  m.spec.layers = {l};
  s.motions = QList<MotionClip>{m};
  return s;
}

// The same placement by the ffmpeg command, written as our export writes
// (H.264 at CRF 16, 4:2:0, BT.709 limited range), so that both movies go
// through the same encoding before they are compared.
bool peerMovie(const Sources& src, const QString& out) {
  // 256 × 144 turned by 10 degrees fits 278 × 170; its centre goes to
  // (256, 360), (640, 360) and (1024, 360).
  const QString graph =
      "[1:v]scale=256:144:flags=bilinear,format=rgba,"
      "rotate=10*PI/180:ow=278:oh=170:c=none:bilinear=1,colorchannelmixer=aa=0.5,"
      "split=3[a][b][c];"
      "[0:v]format=rgba[bg];"
      "[bg][a]overlay=x=117:y=275:format=rgb[t1];"
      "[t1][b]overlay=x=501:y=275:format=rgb[t2];"
      "[t2][c]overlay=x=885:y=275:format=rgb,"
      "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
  return TestSupport::runFfmpeg({"-i", src.footage, "-i", src.layer, "-filter_complex", graph,
                                 "-c:v", "libx264", "-crf", "16", "-colorspace", "bt709",
                                 "-color_primaries", "bt709", "-color_trc", "bt709", out});
}

TEST(MotionExport, AVideoLayerMatchesTheFiltergraphAndShowsInThePreview) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  VideoFrameCache::clear();
  const QDir dir(TestSupport::sandboxRoot());
  const Sources src = makeSources(dir);
  ASSERT_FALSE(src.layer.isEmpty());
  const ProjectState state = project(src);

  const QUrl to = QUrl::fromLocalFile(dir.filePath("motion.mp4"));
  Exporter exporter;
  QCoro::waitFor(
      exporter.exportProject(state, Exporter::Format::mp4H264, Exporter::Resolution::hd720, to));
  ASSERT_FALSE(exporter.lastError());
  const ExportProbe::Report report = ExportProbe::probeNow(to.toLocalFile());
  ASSERT_TRUE(report.decodeOK) << report.decodeError.value_or(QString()).toStdString();
  EXPECT_EQ(report.width, kW);
  EXPECT_EQ(report.height, kH);
  EXPECT_EQ(report.framesDecoded, 30);

  const int frames = 30;
  const QString peerMp4 = dir.filePath("peer.mp4");
  const QByteArray a = MediaFiles::decode(to.toLocalFile(), {.frames = frames});
  ASSERT_TRUE(peerMovie(src, peerMp4));
  const QByteArray b = MediaFiles::decode(peerMp4, {.frames = frames});
  const qsizetype frameBytes = qsizetype(kW) * kH * 3;
  ASSERT_EQ(a.size(), frameBytes * frames);
  ASSERT_EQ(b.size(), frameBytes * frames);
  for (int f : {0, 14, 29}) {
    SCOPED_TRACE(f);
    double sum = 0;
    qsizetype far = 0;
    const auto* pa = reinterpret_cast<const uchar*>(a.constData()) + f * frameBytes;
    const auto* pb = reinterpret_cast<const uchar*>(b.constData()) + f * frameBytes;
    for (qsizetype p = 0; p < qsizetype(kW) * kH; ++p) {
      int worst = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int d = std::abs(int(pa[p * 3 + ch]) - int(pb[p * 3 + ch]));
        sum += d;
        worst = std::max(worst, d);
      }
      if (worst > 8) ++far;
    }
    const double mean = sum / (double(kW) * kH * 3);
    std::printf("frame %d: mean difference %.3f, %.3f %% of pixels beyond 8\n", f, mean,
                100.0 * double(far) / (double(kW) * kH));
    EXPECT_LT(mean, 2.0);
    EXPECT_LE(double(far) / (double(kW) * kH), 0.01);
    // The layer is really there: the centre of the middle copy is the
    // layer's green block at half strength over the footage.
    const qsizetype centre = (qsizetype(360 - 20) * kW + 640 - 40) * 3;
    EXPECT_NEAR(pa[centre + 1], (0xc0 + 0x50) / 2, 6);
  }

  // The live preview shows the clip too (its stills arrive in the
  // background, so a few frames may pass first).
  PreviewEngine engine;
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(QSize(kW / 2, kH / 2));
  engine.update(state);
  engine.clock().pin(0.5);
  engine.setSurface(surface);
  QRgb seen = 0;
  const bool shown = TestSupport::waitUntil([&] {
    engine.markDirty();
    QThread::msleep(20);
    const QImage frame = surface->currentFrame();
    if (frame.isNull()) return false;
    seen = frame.pixel(320 - 20, 180 - 10);
    return std::abs(qGreen(seen) - (0xc0 + 0x50) / 2) <= 8;
  });
  EXPECT_TRUE(shown) << "preview pixel " << std::hex << seen;
}

}  // namespace
