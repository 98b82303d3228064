// Our reads beside the ffmpeg command's own measurements of the same
// generated frames: luma percentiles against signalstats (YLOW, YAVG, YHIGH:
// 10th percentile, mean, 90th percentile of the coded Y, converted from
// video range to IRE) and letterbox rows against cropdetect.

#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/TextureRead.h"
#include "Platform/Media/StillFrame.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

QString peerDir() {
  const QString d = TestSupport::sandboxRoot() + "/color-peer";
  QDir().mkpath(d);
  return d;
}

// A 1-second 640×360 clip of `source`, coded with the BT.709 matrix so that
// its Y is the luma we compute from the decoded RGB.
QString clip(const QString& name, const QString& source) {
  const QString path = peerDir() + '/' + name + ".mp4";
  if (QFile::exists(path)) return path;
  const bool ok =
      TestSupport::runFfmpeg({"-f",
                              "lavfi",
                              "-i",
                              source,
                              "-t",
                              "1",
                              "-vf",
                              "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
                              "-colorspace",
                              "bt709",
                              "-color_primaries",
                              "bt709",
                              "-color_trc",
                              "bt709",
                              "-color_range",
                              "tv",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-qp",
                              "0",
                              path});
  return ok ? path : QString();
}

// The key=value lines the metadata filter printed for the frame at 0.5 s.
std::map<QString, double> peerValues(const QString& path, const QString& filter) {
  const QString out = path + "." + filter.section('=', 0, 0) + ".txt";
  QFile::remove(out);
  const bool ok =
      TestSupport::runFfmpeg({"-ss", "0.5", "-i", path, "-frames:v", "1", "-vf",
                              filter + ",metadata=print:file=" + out, "-f", "null", "-"});
  std::map<QString, double> values;
  QFile file(out);
  if (!ok || !file.open(QIODevice::ReadOnly)) return values;
  static const QRegularExpression line(QStringLiteral("^lavfi\\.[a-z]+\\.([A-Za-z0-9_]+)=(.*)$"));
  int frames = 0;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    if (raw.startsWith("frame:") && ++frames > 1) break;  // the first frame only
    const auto m = line.match(QString::fromUtf8(raw.trimmed()));
    if (m.hasMatch()) values[m.captured(1)] = m.captured(2).toDouble();
  }
  return values;
}

double ire(double codeY) { return (codeY - 16) / 219 * 100; }

TEST(ColorPeer, LumaAgreesWithSignalstats) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const std::pair<const char*, const char*> sources[] = {
      {"testsrc2", "testsrc2=s=640x360:r=10"},
      {"hdbars", "smptehdbars=s=640x360:r=10"},
      {"gradients", "gradients=s=640x360:r=10:c0=0x102040:c1=0xf0e0c0:seed=3"},
      {"mandelbrot", "mandelbrot=s=640x360:r=10"},
      {"pal75bars", "pal75bars=s=640x360:r=10"},
  };
  for (const auto& [name, source] : sources) {
    SCOPED_TRACE(name);
    const QString path = clip(name, source);
    ASSERT_FALSE(path.isEmpty());
    const auto peer = peerValues(path, QStringLiteral("signalstats"));
    ASSERT_TRUE(peer.count("YLOW") && peer.count("YAVG") && peer.count("YHIGH"));
    const auto frame = StillFrame::frame(path, 0.5, QSize());
    ASSERT_TRUE(frame);
    const ColorRead read = ColorRead::measure(frame.value());
    ASSERT_EQ(read.percentiles.size(), 7);
    EXPECT_NEAR(read.percentiles[1], ire(peer.at("YLOW")), 2);
    EXPECT_NEAR(read.ire, ire(peer.at("YAVG")), 2);
    EXPECT_NEAR(read.percentiles[5], ire(peer.at("YHIGH")), 2);
  }
}

TEST(ColorPeer, LetterboxAgreesWithCropdetect) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  struct Case {
    const char* name;
    int picture;  // rows of picture inside 360
  };
  for (const Case& c : {Case{"scope", 152}, Case{"wide", 272}, Case{"tv", 300}}) {
    SCOPED_TRACE(c.name);
    const int bar = (360 - c.picture) / 2;
    const QString path = clip(
        QStringLiteral("box-%1").arg(c.name),
        QStringLiteral("testsrc2=s=640x%1:r=10,pad=640:360:0:%2:black").arg(c.picture).arg(bar));
    ASSERT_FALSE(path.isEmpty());
    const auto peer =
        peerValues(path, QStringLiteral("cropdetect=limit=24:round=2:reset=1:skip=0"));
    ASSERT_TRUE(peer.count("y1") && peer.count("y2"));
    const auto frame = StillFrame::frame(path, 0.5, QSize());
    ASSERT_TRUE(frame);
    const auto read = TextureRead::measure(frame.value());
    ASSERT_TRUE(read);
    // Both take the thinner bar: ours as a fraction of the height.
    const double ourRows = read->letterbox * 360;
    EXPECT_NEAR(ourRows, std::min(peer.at("y1"), 359 - peer.at("y2")), 2);
  }
}

}  // namespace
