// Proxy transcodes: sizes and rates from the source, and what a finished
// proxy holds, checked with the ffprobe command; the rename at the end, a
// cancelled run, a variable-frame-rate source; the source's colour kept.

#include "MediaFixtures.h"
#include "Platform/Media/AssetCache.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Media/ThumbnailReader.h"
#include "support/MediaFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using ProxyTranscode::Failure;

// ffprobe's answer for the first video stream, one line per item.
QStringList probe(const QString& path, const QStringList& args) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
          QStringList{"-v", "error"} + args + QStringList{path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

QSize probedSize(const QString& path) {
  const QStringList v = probe(
      path, {"-select_streams", "v:0", "-show_entries", "stream=width,height", "-of", "csv=p=0"});
  if (v.isEmpty()) return {};
  const QStringList wh = v.front().split(',');
  return QSize(wh.value(0).toInt(), wh.value(1).toInt());
}

// A clip made by the ffmpeg command from a lavfi source; empty on failure.
QString clip(const QString& name, const QString& source, double seconds,
             const QStringList& extra = {}, const QString& pixelFormat = "yuv420p") {
  const QString out = MediaFixtures::folder(QStringLiteral("proxy-src-") + name) + '/' + name;
  QStringList args{"-f", "lavfi", "-i", source};
  args << extra << QStringList{"-t", QString::number(seconds), "-pix_fmt", pixelFormat, out};
  return TestSupport::runFfmpeg(args) ? out : QString();
}

std::variant<ProxyTranscode::Plan, Failure> planFor(const QString& source, const QString& folder,
                                                    bool half = false) {
  QList<ProxyTranscode::Rendition> r{{folder + "/p.mov", ProxyTranscode::kFullLongSide}};
  if (half) r.append({folder + "/p.half.mov", ProxyTranscode::kHalfLongSide});
  return ProxyTranscode::plan(source, r);
}

TEST(ProxyTranscode, SizesAndRates) {
  struct Case {
    const char* name;
    QSize upright;
    int longSide;
    QSize out;
  } cases[] = {
      {"4K to 1080p", {3840, 2160}, 1920, {1920, 1080}},
      {"portrait phone", {1080, 1920}, 1920, {1080, 1920}},
      {"odd sides round up to even", {1001, 563}, 1920, {1002, 564}},
      {"never enlarged", {640, 360}, 1920, {640, 360}},
      {"half of 4K", {3840, 2160}, 960, {960, 540}},
      {"half of a portrait 1080p", {1080, 1920}, 960, {540, 960}},
      {"tiny", {1, 1}, 1920, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProxyTranscode::outputSize(c.upright, c.longSide), c.out);
  }
  EXPECT_EQ(ProxyTranscode::bitRate({1920, 1080}, 30), 12'441'600);
  EXPECT_EQ(ProxyTranscode::spaceEstimate(60, 12'441'600), 121'305'600);
  EXPECT_EQ(ProxyTranscode::partialPath("/p/k.mov"), "/p/k.partial.mov");
  EXPECT_EQ(ProxyTranscode::partialPath("/p/k.half.mov"), "/p/k.half.partial.mov");
  auto text = [](Failure::Kind kind, const char* message) {
    return Failure{kind, QString::fromLatin1(message)}.description();
  };
  EXPECT_EQ(text(Failure::Kind::cannotStart, "gone"), "reader: gone");
  EXPECT_EQ(text(Failure::Kind::writer, "full"), "writer: full");
  EXPECT_EQ(text(Failure::Kind::lowDisk, ""), "not enough free disk");
  EXPECT_EQ(text(Failure::Kind::noVideo, ""), "no video track");
  EXPECT_EQ(text(Failure::Kind::durationMismatch, ""), "proxy duration does not match source");
}

// A finished rendition is accepted when it holds every picture read and
// lasts as long as the source. A picture count from the nominal rate would
// turn away variable-rate phone clips, and so transcode them again and
// again.
TEST(ProxyTranscode, WholeRenditions) {
  struct Case {
    const char* name;
    ProxyTranscode::Written w;
    bool whole;
  } cases[] = {
      {"60 s at 30 fps", {1800, 1800, 60, 60.0, 30}, true},
      {"phone clip: 60 s, nominal 30 fps, 1200 pictures", {1200, 1200, 60, 60.02, 30}, true},
      {"a picture lost", {1800, 1799, 60, 60.0, 30}, false},
      {"nothing read", {0, 0, 60, 60.0, 30}, false},
      {"0.1 s short at 30 fps", {1800, 1800, 60, 59.9, 30}, true},
      {"0.11 s short at 30 fps", {1800, 1800, 60, 59.89, 30}, false},
      {"0.2 s long at 10 fps", {600, 600, 60, 60.2, 10}, true},
      {"0.21 s long at 10 fps", {600, 600, 60, 60.21, 10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProxyTranscode::isWhole(c.w), c.whole);
  }
}

TEST(ProxyTranscode, PlanReadsTheFirstVideoTrack) {
  const QString folder = MediaFixtures::folder("plan");
  const QString turned = MediaFixtures::path("turned90.mp4");
  ASSERT_FALSE(turned.isEmpty());
  auto planned = planFor(turned, folder, true);
  ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
  const auto& p = std::get<ProxyTranscode::Plan>(planned);
  EXPECT_EQ(p.natural, QSize(160, 90));
  EXPECT_EQ(p.upright, QSize(90, 160));
  EXPECT_NEAR(p.frameRate, 25, 1e-6);
  EXPECT_EQ(p.outputs[0].size, QSize(90, 160));
  EXPECT_EQ(p.outputs[0].partialPath, folder + "/p.partial.mov");
  EXPECT_EQ(p.spaceEstimate, ProxyTranscode::spaceEstimate(p.duration, p.outputs[0].bitRate) * 2);
  EXPECT_TRUE(
      p.startLine().startsWith("start turned90.mp4 90x160 @25.00 (source 160x90, min frame "))
      << p.startLine().toStdString();

  auto sound = planFor(MediaFixtures::path("sine.wav"), folder);
  ASSERT_TRUE(std::holds_alternative<Failure>(sound));
  EXPECT_EQ(std::get<Failure>(sound).kind, Failure::Kind::noVideo);
  auto missing = planFor(folder + "/nothing.mov", folder);
  ASSERT_TRUE(std::holds_alternative<Failure>(missing));
  EXPECT_EQ(std::get<Failure>(missing).kind, Failure::Kind::failed);
}

// Matroska and WebM state no length per stream: the track's span comes from
// the container, and their proxies are made like an MP4's.
TEST(ProxyTranscode, MatroskaAndWebMSourcesGetProxies) {
  for (const char* name : {"frames.mkv", "frames.webm", "frames.mp4"}) {
    SCOPED_TRACE(name);
    const QString source = MediaFixtures::path(QString::fromLatin1(name));
    ASSERT_FALSE(source.isEmpty());
    Media::MediaAsset asset(QUrl::fromLocalFile(source));
    const auto video = asset.tracks(MediaType::video);
    ASSERT_TRUE(video && video.value().size() == 1);
    const MediaTime span = video.value().front().timeRange.duration;
    ASSERT_TRUE(span.isNumeric());
    EXPECT_NEAR(span.seconds(), 3.6, 0.05);

    const QString folder = MediaFixtures::folder(QStringLiteral("proxy-of-") + name);
    auto planned = planFor(source, folder);
    ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned))
        << std::get<Failure>(planned).description().toStdString();
    EXPECT_NEAR(std::get<ProxyTranscode::Plan>(planned).duration, 3.6, 0.05);
    const auto failure = ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned));
    ASSERT_FALSE(failure) << failure->description().toStdString();
    EXPECT_EQ(probe(folder + "/p.mov", {"-select_streams", "v:0", "-count_packets", "-show_entries",
                                        "stream=nb_read_packets", "-of", "csv=p=0"}),
              QStringList{"90"});
  }
}

// A picture that starts 0.5 s after the sound (the container's length
// counts from the sound): the proxy keeps the late start and is whole.
TEST(ProxyTranscode, APictureThatStartsLateGetsAProxy) {
  for (const char* name : {"late.mp4", "late.mov", "late.mkv"}) {
    SCOPED_TRACE(name);
    const QString folder = MediaFixtures::folder(QStringLiteral("proxy-late-") + name);
    const QString events = folder + "/events.mkv";
    const QString source = folder + '/' + name;
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc2=s=160x90:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2.5",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", events}));
    ASSERT_TRUE(TestSupport::runFfmpeg({"-itsoffset", "0.5", "-i", events, "-i", events, "-map",
                                        "0:v", "-map", "1:a", "-c", "copy", source}));
    auto planned = planFor(source, folder);
    ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned))
        << std::get<Failure>(planned).description().toStdString();
    const auto failure = ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned));
    ASSERT_FALSE(failure) << failure->description().toStdString();
    // Every picture ffmpeg decodes from the source, at the source's times.
    const QStringList times = probe(folder + "/p.mov", {"-select_streams", "v:0", "-show_entries",
                                                        "frame=pts_time", "-of", "csv=p=0"});
    const QStringList sourceTimes = probe(
        source, {"-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0"});
    ASSERT_EQ(times.size(), 50);
    ASSERT_EQ(sourceTimes.size(), 50);
    const double soundStart = probe(source, {"-select_streams", "a:0", "-show_entries",
                                             "stream=start_time", "-of", "csv=p=0"})
                                  .value(0)
                                  .toDouble();
    // ffprobe ends a line with a comma where a picture carries side data.
    const double first = times.front().section(',', 0, 0).toDouble();
    EXPECT_NEAR(first, sourceTimes.front().section(',', 0, 0).toDouble() - soundStart, 2e-3);
    EXPECT_NEAR(first, 0.5, 0.03);
  }
}

// The finished movies, as ffprobe sees them.
TEST(ProxyTranscode, WritesUprightSmallH264WithoutSoundOrBFrames) {
  struct Case {
    const char* name;
    QString source;
    QSize full;
    QSize half;
  };
  const QString uhd = clip("uhd.mov", "testsrc2=size=3840x2160:rate=30000/1001", 0.5,
                           {"-f", "lavfi", "-i", "sine=frequency=440", "-c:v", "libx264", "-preset",
                            "ultrafast", "-c:a", "aac", "-shortest"});
  const QString landscape = clip("phone.mp4", "testsrc2=size=1920x1080:rate=30", 0.5,
                                 {"-c:v", "libx264", "-preset", "ultrafast"});
  ASSERT_FALSE(uhd.isEmpty());
  ASSERT_FALSE(landscape.isEmpty());
  const QString phone = MediaFixtures::folder("proxy-src-turned") + "/phone-turned.mp4";
  ASSERT_TRUE(TestSupport::runFfmpeg(
      {"-i", landscape, "-c", "copy", "-metadata:s:v:0", "rotate=90", phone}));
  // Odd sides need 4:4:4 in the source.
  const QString odd =
      clip("odd.mov", "testsrc2=size=1024x576:rate=25", 0.5, {"-vf", "scale=1001:563"}, "yuv444p");
  const QString small = clip("small.mov", "testsrc2=size=640x360:rate=25", 0.5, {});
  ASSERT_FALSE(odd.isEmpty());
  ASSERT_FALSE(small.isEmpty());
  const Case cases[] = {
      {"4K at 29.97", uhd, {1920, 1080}, {960, 540}},
      {"quarter-turned phone clip", phone, {1080, 1920}, {540, 960}},
      {"odd sides", odd, {1002, 564}, {960, 540}},
      {"small source, not enlarged", small, {640, 360}, {640, 360}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString folder = MediaFixtures::folder(QString::fromLatin1(c.name).replace(' ', '-'));
    auto planned = planFor(c.source, folder, true);
    ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
    const auto& plan = std::get<ProxyTranscode::Plan>(planned);
    // The final names appear only by the rename at the end.
    int frames = 0;
    bool finalSeen = false, partialSeen = true;
    ProxyTranscode::Hooks hooks;
    hooks.beforeFrame = [&] {
      if (frames++ == 0) return;  // the writers exist from the first picture on
      finalSeen =
          finalSeen || QFile::exists(folder + "/p.mov") || QFile::exists(folder + "/p.half.mov");
      partialSeen = partialSeen && QFile::exists(folder + "/p.partial.mov") &&
                    QFile::exists(folder + "/p.half.partial.mov");
    };
    const auto failure = ProxyTranscode::run(plan, hooks);
    ASSERT_FALSE(failure) << failure->description().toStdString();
    EXPECT_FALSE(finalSeen);
    EXPECT_TRUE(partialSeen);
    EXPECT_FALSE(QFile::exists(folder + "/p.partial.mov"));
    EXPECT_FALSE(QFile::exists(folder + "/p.half.partial.mov"));

    const QString full = folder + "/p.mov";
    EXPECT_EQ(probedSize(full), c.full);
    EXPECT_EQ(probedSize(folder + "/p.half.mov"), c.half);
    EXPECT_EQ(probe(full, {"-show_entries", "stream=codec_name,codec_type", "-of", "csv=p=0"}),
              QStringList{"h264,video"});
    EXPECT_EQ(probe(full, {"-select_streams", "v:0", "-show_entries", "stream=has_b_frames", "-of",
                           "csv=p=0"}),
              QStringList{"0"});
    // Key pictures at least every 0.25 s, and no B pictures.
    const QStringList pictures =
        probe(full, {"-select_streams", "v:0", "-show_entries",
                     "frame=key_frame,pict_type,pts_time", "-of", "csv=p=0"});
    ASSERT_FALSE(pictures.isEmpty());
    double lastKey = -1;
    for (const QString& line : pictures) {
      const QStringList f = line.split(',');
      EXPECT_NE(f.value(1), "B");
      if (f.value(0) == "1") {
        const double t = f.value(2).toDouble();
        if (lastKey >= 0) {
          EXPECT_LE(t - lastKey, 0.25 + 1e-6) << line.toStdString();
        }
        lastKey = t;
      }
    }
    // Upright like the source as a viewer shows it.
    auto a = ThumbnailReader::open(c.source);
    auto b = ThumbnailReader::open(full);
    ASSERT_TRUE(a && b);
    const QImage sa = a.value().frame(0.2, 0.05, QSize(64, 64)).value();
    const QImage sb = b.value().frame(0.2, 0.05, QSize(64, 64)).value();
    ASSERT_EQ(sa.size(), sb.size());
    auto difference = [](const QImage& x, const QImage& y) {
      double sum = 0;
      for (int j = 0; j < x.height(); ++j)
        for (int i = 0; i < x.width(); ++i)
          sum += std::abs(qGray(x.pixel(i, j)) - qGray(y.pixel(i, j)));
      return sum / (x.width() * x.height());
    };
    const double upright = difference(sa, sb);
    EXPECT_LT(upright, 20.0);
    // Turned the other way round, it would be far off.
    EXPECT_GT(difference(sa, sb.mirrored(true, true)), 2 * upright);
  }
}

TEST(ProxyTranscode, CancelledRunLeavesNoFile) {
  const QString source = clip("cancel.mov", "testsrc2=size=320x180:rate=25", 1, {});
  ASSERT_FALSE(source.isEmpty());
  const QString folder = MediaFixtures::folder("cancelled");
  auto planned = planFor(source, folder, true);
  ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
  ProxyTranscode::Hooks hooks;
  int frames = 0;
  hooks.beforeFrame = [&] {
    if (++frames == 5) hooks.cancel.cancel();
  };
  const auto failure = ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned), hooks);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, Failure::Kind::cancelled);
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A phone clip whose frame rate drops halfway: every picture keeps its time,
// and the proxy is accepted (its picture count is the source's, not the
// nominal rate's).
TEST(ProxyTranscode, VariableFrameRateSourcePasses) {
  const QString source = clip("vfr.mp4", "testsrc2=size=640x360:rate=30", 2,
                              {"-vf", "select='lt(n,30)+not(mod(n,3))'", "-vsync", "vfr", "-c:v",
                               "libx264", "-preset", "ultrafast"});
  ASSERT_FALSE(source.isEmpty());
  const QString folder = MediaFixtures::folder("vfr");
  auto planned = planFor(source, folder);
  ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
  const auto failure = ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned));
  ASSERT_FALSE(failure) << failure->description().toStdString();
  const QStringList times = probe(folder + "/p.mov", {"-select_streams", "v:0", "-show_entries",
                                                      "frame=pts_time", "-of", "csv=p=0"});
  const QStringList sourceTimes = probe(
      source, {"-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0"});
  ASSERT_EQ(times.size(), sourceTimes.size());
  for (qsizetype i = 0; i < times.size(); ++i)
    EXPECT_NEAR(times[i].toDouble(), sourceTimes[i].toDouble(), 1e-3) << i;
}

// A proxy shows its source's colours: its samples read by its own tags (as
// the ffmpeg command reads them) give what the colour rule reads from the
// source, untagged HD (BT.709) too, though the half proxy is below 720 lines.
TEST(ProxyTranscode, KeepsTheSourcesColours) {
  struct Case {
    const char* name;
    const char* size;
    QStringList colour;  // the ffmpeg command's conversion and tags
    const char* space;   // the proxy's colour space, as ffprobe names it
  } cases[] = {
      {"untagged HD", "1280x720", {}, "bt709"},
      {"untagged SD", "640x360", {}, "smpte170m"},
      {"tagged 601 HD",
       "1280x720",
       {"-vf", "scale=out_color_matrix=bt601", "-colorspace", "smpte170m"},
       "smpte170m"},
      {"tagged 709 SD",
       "640x360",
       {"-vf", "scale=out_color_matrix=bt709", "-colorspace", "bt709"},
       "bt709"},
      {"full range, untagged matrix",
       "1280x720",
       {"-vf", "scale=out_color_matrix=bt709:out_range=pc", "-color_range", "pc"},
       "bt709"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromLatin1(c.name).replace(' ', '-').remove(',');
    const QString source =
        clip(name + ".mp4", QStringLiteral("testsrc2=size=%1:rate=10").arg(c.size), 0.3,
             c.colour + QStringList{"-c:v", "libx264", "-qp", "0"});
    ASSERT_FALSE(source.isEmpty());
    const QString folder = MediaFixtures::folder("colour-" + name);
    auto planned =
        ProxyTranscode::plan(source, {{folder + "/p.half.mov", ProxyTranscode::kHalfLongSide}});
    ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(planned));
    const auto failure = ProxyTranscode::run(std::get<ProxyTranscode::Plan>(planned));
    ASSERT_FALSE(failure) << failure->description().toStdString();
    const QString proxy = folder + "/p.half.mov";
    EXPECT_EQ(probe(proxy, {"-select_streams", "v:0", "-show_entries",
                            "stream=color_space,color_range", "-of", "csv=p=0"}),
              QStringList{QStringLiteral("tv,%1").arg(QLatin1String(c.space))});

    const QSize size = probedSize(proxy);
    auto reader = ThumbnailReader::open(source);
    ASSERT_TRUE(reader);
    const QImage ours =
        reader.value().frame(0, 0.05, size).value().convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(ours.size(), size);
    const QByteArray theirs = MediaFiles::decode(
        proxy, {.filter = "scale=flags=accurate_rnd+full_chroma_int", .frames = 1});
    ASSERT_EQ(theirs.size(), size.width() * size.height() * 3);
    // Means of the 16 × 16 blocks flat in the source (no channel spans more
    // than 6 levels): colour, not the encoder's treatment of edges.
    int furthest = 0, compared = 0;
    const auto* q = reinterpret_cast<const uchar*>(theirs.constData());
    for (int by = 0; by + 16 <= size.height(); by += 16)
      for (int bx = 0; bx + 16 <= size.width(); bx += 16) {
        int d[3] = {};
        bool flat = true;
        for (int ch = 0; ch < 3 && flat; ++ch) {
          double a = 0, b = 0;
          int low = 255, high = 0;
          for (int y = by; y < by + 16; ++y)
            for (int x = bx; x < bx + 16; ++x) {
              const int v = ours.constScanLine(y)[x * 3 + ch];
              low = std::min(low, v);
              high = std::max(high, v);
              a += v;
              b += q[(qsizetype(y) * size.width() + x) * 3 + ch];
            }
          flat = high - low <= 6;
          d[ch] = int(std::lround(std::abs(a - b) / 256));
        }
        if (!flat) continue;
        ++compared;
        furthest = std::max({furthest, d[0], d[1], d[2]});
      }
    EXPECT_GT(compared, 200);
    EXPECT_LE(furthest, 3);
  }
}

}  // namespace
