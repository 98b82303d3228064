// Exports of a motion clip's video layer, of titles (one partly off the
// canvas, one with a wide shadow) and of shapes under grain and glow, each
// written once with motion frames drawn, finished and blended over their
// drawn bounds and once over the whole canvas (MotionRenderer::
// setWholeCanvas): every decoded frame of the two movies is the same.

#include "Engine/Edit/TextCreate.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionRenderer.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>

namespace {

constexpr int kExportW = 1280;
constexpr int kExportH = 720;
constexpr int kExportFrames = 30;

MotionAnimation exportRamp(MotionAnimation::Property property, double from, double to, double end) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.endSec = end;
  a.easing = MotionAnimation::Easing::linear;
  return a;
}

ProjectState footageOnly(const QString& footage) {
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(footage);
  c.sourceDuration = 1;
  s.clips.append(c);
  return s;
}

// A video layer scaled, turned, faded and repeated three times.
ProjectState videoLayerTimeline(const QString& footage, const QString& layerMovie) {
  ProjectState s = footageOnly(footage);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(layerMovie);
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
  MotionClip m;
  m.spec.durationSeconds = 1;
  m.spec.layers = {l};
  s.motions = QList<MotionClip>{m};
  return s;
}

// The title command's clip, a second title sliding off the right edge
// with an outline, and a third with a wide soft shadow that arrives late.
ProjectState titleTimeline(const QString& footage) {
  ProjectState s = footageOnly(footage);
  MotionClip title = *TextCreate::titleClip(QStringLiteral("Qor Title"), 0, s);
  title.spec.durationSeconds = 1;
  MotionLayer off = title.spec.layers.first();
  off.text = QStringLiteral("Sliding off");
  off.y = 0.2;
  off.strokeColorHex = "#000000";
  off.strokeWidth = 5;
  off.animations = {exportRamp(MotionAnimation::Property::x, 0.8, 1.2, 1)};
  MotionLayer late = title.spec.layers.first();
  late.text = QStringLiteral("Late and soft");
  late.y = 0.85;
  late.shadowColorHex = "#000000";
  late.shadowRadius = 24;
  late.shadowOpacity = 1;
  late.animations = {exportRamp(MotionAnimation::Property::opacity, -1, 1, 1)};
  title.spec.layers << off << late;
  s.motions = QList<MotionClip>{title};
  return s;
}

// Shapes and paths drawing on over a dark background, with grain and glow.
ProjectState shapeTimeline(const QString& footage) {
  ProjectState s = footageOnly(footage);
  MotionClip m;
  m.spec.durationSeconds = 1;
  m.spec.background = "#101820";
  for (int i = 0; i < 8; ++i) {
    MotionLayer l;
    l.kind = i % 3 == 0 ? MotionLayer::Kind::circle : MotionLayer::Kind::rect;
    l.sizeRel = 0.05 + 0.01 * i;
    l.colorHex = QStringLiteral("#%1").arg(0x305080 + i * 0x101010, 6, 16, QChar('0'));
    if (i % 2 == 0) l.shadowColorHex = "#000000";
    l.y = 0.1 + 0.1 * i;
    l.animations = {exportRamp(MotionAnimation::Property::x, 0.05, 0.95, 1),
                    exportRamp(MotionAnimation::Property::rotation, 0, 90, 1)};
    m.spec.layers.append(l);
  }
  MotionLayer path;
  path.kind = MotionLayer::Kind::path;
  path.points = QList<QList<double>>{{0.05, 0.5}, {0.5, 0.4}, {0.95, 0.6}};
  path.colorHex = "#E0E8F0";
  path.strokeWidthRel = 0.004;
  path.animations = {exportRamp(MotionAnimation::Property::trim, 0, 1, 1)};
  m.spec.layers.append(path);
  m.spec.surface = MotionSurface{};
  m.spec.surface->grain = 0.4;
  m.spec.surface->glow = 0.5;
  s.motions = QList<MotionClip>{m};
  // The same over a transparent background: the footage shows around it.
  MotionClip clear = m;
  clear.track = 1;
  clear.spec.background = "transparent";
  clear.spec.layers.removeLast();
  s.motions.append(clear);
  return s;
}

QByteArray exportedFrames(const ProjectState& state, const QString& path, bool whole) {
  VideoFrameCache::clear();
  MotionRenderer::setWholeCanvas(whole);
  Exporter exporter;
  QCoro::waitFor(exporter.exportProject(state, Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd720, QUrl::fromLocalFile(path)));
  MotionRenderer::setWholeCanvas(false);
  if (exporter.lastError()) return {};
  return MediaFiles::decode(path);
}

TEST(DrawnBoundsExport, EveryFrameMatchesTheWholeCanvasExport) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  const QString size = QStringLiteral("s=%1x%2:r=30:d=1").arg(kExportW).arg(kExportH);
  const QString footage = dir.filePath("footage.mov");
  const QString layer = dir.filePath("layer.mov");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc2=" + size, "-c:v", "png", "-pix_fmt", "rgb24", footage}));
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "testsrc=" + size, "-c:v", "png", "-pix_fmt", "rgb24", layer}));
  struct Timeline {
    const char* name;
    ProjectState state;
  };
  const QList<Timeline> timelines{{"motion", videoLayerTimeline(footage, layer)},
                                  {"titles", titleTimeline(footage)},
                                  {"shapes", shapeTimeline(footage)}};
  const qsizetype frameBytes = qsizetype(kExportW) * kExportH * 3;
  for (const Timeline& t : timelines) {
    SCOPED_TRACE(t.name);
    const QByteArray drawn =
        exportedFrames(t.state, dir.filePath(QString(t.name) + "-drawn.mp4"), false);
    const QByteArray whole =
        exportedFrames(t.state, dir.filePath(QString(t.name) + "-whole.mp4"), true);
    ASSERT_EQ(drawn.size(), frameBytes * kExportFrames);
    ASSERT_EQ(whole.size(), drawn.size());
    for (int f = 0; f < kExportFrames; ++f) {
      const bool same =
          drawn.mid(f * frameBytes, frameBytes) == whole.mid(f * frameBytes, frameBytes);
      EXPECT_TRUE(same) << "frame " << f;
    }
  }
}

}  // namespace
