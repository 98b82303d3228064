// An exported project with a shape, a path drawing on, a keyed
// green-screen photo and grain: the movie probes whole, the drawn layers
// are where they belong, and the photo's keyed-out area agrees with the
// ffmpeg command's chromakey filter on the same picture.

#include "Engine/Composition/FrameComposer.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VideoFrameCache.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Platform/Media/ExportProbe.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QPainter>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kW = 1280;
constexpr int kH = 720;
const QRgb kFootage = qRgb(0x30, 0x50, 0x70);

// A 640 × 360 green-screen photo: an uneven green backdrop (as lit
// screens are) with a subject of four colours, edges antialiased.
QString greenScreen(const QDir& dir) {
  QImage photo(640, 360, QImage::Format_RGB32);
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      photo.setPixel(x, y, qRgb(10 + (x * 7 / 640), 225 + (y * 25 / 360), 30 + (x * 9 / 640)));
  QPainter p(&photo);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xd0, 0x40, 0x20));
  p.drawEllipse(QPointF(200, 180), 110, 110);
  p.setBrush(QColor(0x20, 0x40, 0xe0));
  p.drawRect(QRectF(360, 80, 180, 120));
  p.setBrush(QColor(0xe0, 0xac, 0x8c));
  p.drawEllipse(QPointF(450, 270), 70, 50);
  p.setBrush(QColor(0xf0, 0xf0, 0xf0));
  p.drawRect(QRectF(40, 20, 60, 60));
  p.end();
  const QString path = dir.filePath("greenscreen.png");
  return photo.save(path) ? path : QString();
}

MotionAnimation ramp(MotionAnimation::Property property, double from, double to, double end) {
  MotionAnimation a;
  a.property = property;
  a.from = from;
  a.to = to;
  a.endSec = end;
  a.easing = MotionAnimation::Easing::linear;
  return a;
}

ProjectState project(const QString& footage, const QString& photo) {
  ProjectState s;
  s.ratio = CanvasRatio::wide;
  VideoClip c;
  c.sourceURL = QUrl::fromLocalFile(footage);
  c.sourceDuration = 1;
  s.clips.append(c);
  MediaAsset asset;
  asset.url = QUrl::fromLocalFile(photo);
  s.library.append(asset);

  MotionLayer shape;
  shape.kind = MotionLayer::Kind::rect;
  shape.x = 0.12;
  shape.y = 0.15;
  shape.sizeRel = 0.1;  // 128 × 128
  shape.colorHex = "#FFD000";
  shape.gradientColorHex = "#FF3000";
  shape.strokeColorHex = "#FFFFFF";
  shape.strokeWidth = 4;
  MotionLayer path;
  path.kind = MotionLayer::Kind::path;
  path.points = QList<QList<double>>{{0.1, 0.9}, {0.9, 0.9}};
  path.colorHex = "#FFFFFF";
  path.strokeWidthRel = 0.01;
  path.animations = {ramp(MotionAnimation::Property::trim, 0, 1, 1)};
  MotionLayer keyed;
  keyed.kind = MotionLayer::Kind::image;
  keyed.assetId = uuidText(asset.id);
  keyed.chromaKeyHex = "#0CF02A";
  keyed.sizeRel = 0.5;  // 640 wide: the photo at its own size, at (320, 180)

  MotionClip m;
  m.spec.durationSeconds = 1;
  m.spec.layers = {shape, path, keyed};
  m.spec.surface = MotionSurface{};
  m.spec.surface->grain = 0.3;
  s.motions = QList<MotionClip>{m};
  return s;
}

TEST(ShapeExport, ShapesPathsAKeyedPhotoAndGrainReachTheMovie) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  VideoFrameCache::clear();
  const QDir dir(TestSupport::sandboxRoot());
  const QString footage = dir.filePath("footage.mov");
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", QStringLiteral("color=c=0x305070:s=%1x%2:r=30:d=1").arg(kW).arg(kH),
       "-c:v", "png", "-pix_fmt", "rgb24", footage}));
  const QString photo = greenScreen(dir);
  ASSERT_FALSE(photo.isEmpty());

  const QUrl to = QUrl::fromLocalFile(dir.filePath("shapes.mp4"));
  Exporter exporter;
  QCoro::waitFor(exporter.exportProject(project(footage, photo), Exporter::Format::mp4H264,
                                        Exporter::Resolution::hd720, to));
  ASSERT_FALSE(exporter.lastError());
  const ExportProbe::Report report = ExportProbe::probeNow(to.toLocalFile());
  ASSERT_TRUE(report.decodeOK) << report.decodeError.value_or(QString()).toStdString();
  EXPECT_EQ(report.width, kW);
  EXPECT_EQ(report.height, kH);
  EXPECT_EQ(report.framesDecoded, 30);

  // Frame 15 (0.5 s): the path is drawn half way.
  const QByteArray frame = MediaFiles::frameNumber(to.toLocalFile(), 15);
  ASSERT_EQ(frame.size(), qsizetype(kW) * kH * 3);
  auto pixel = [&](int x, int y) {
    const auto* p = reinterpret_cast<const uchar*>(frame.constData()) + (qsizetype(y) * kW + x) * 3;
    return qRgb(p[0], p[1], p[2]);
  };
  auto near = [](QRgb a, QRgb b, int tolerance) {
    return std::hypot(std::hypot(qRed(a) - qRed(b), qGreen(a) - qGreen(b)), qBlue(a) - qBlue(b)) <
           tolerance;
  };
  EXPECT_GT(qRed(pixel(154, 108)), 200) << "the warm rect at (0.12, 0.15)";
  EXPECT_LT(qBlue(pixel(154, 108)), 90);
  EXPECT_TRUE(near(pixel(300, 648), qRgb(255, 255, 255), 40)) << "the path's drawn half";
  EXPECT_TRUE(near(pixel(1000, 648), kFootage, 40)) << "its other half is not drawn yet";

  // The photo's area: keyed out where the footage shows through.
  const QByteArray keyedByPeer = MediaFiles::decode(
      photo,
      {.pixelFormat = "rgba",
       .filter = "format=yuva444p,chromakey=color=0x0CF02A:similarity=0.12:blend=0,format=rgba"});
  ASSERT_EQ(keyedByPeer.size(), 640 * 360 * 4);
  qsizetype agree = 0;
  qsizetype keyedOut = 0;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool ours = near(pixel(320 + x, 180 + y), kFootage, 40);
      const bool theirs = uchar(keyedByPeer[(qsizetype(y) * 640 + x) * 4 + 3]) < 128;
      agree += ours == theirs;
      keyedOut += ours;
    }
  const double agreement = double(agree) / (640.0 * 360.0);
  std::printf("keyed-out area: ours %.1f %% of the photo, agreement with chromakey %.2f %%\n",
              100.0 * double(keyedOut) / (640.0 * 360.0), 100.0 * agreement);
  EXPECT_GT(double(keyedOut) / (640.0 * 360.0), 0.5) << "most of the photo is backdrop";
  EXPECT_GE(agreement, 0.98);
}

}  // namespace
