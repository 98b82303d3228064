// The exported film shows the colours the preview showed: untagged and
// tagged sources, SD and HD, each previewed through the real preview path
// (the half proxy a large source gets, as the proxy store makes it) and
// exported through the Exporter, then decoded by the ffmpeg command as the
// export's own tags say.

#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PreviewEngine.h"
#include "Platform/Media/ProxyTranscode.h"
#include "Platform/Preview/PreviewSurface.h"
#include "support/MediaFiles.h"
#include "support/RecordBuilders.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <variant>

namespace {

constexpr QSize kDrawable{960, 540};  // small enough for the half proxies
constexpr int kBlock = 20;            // compared as means of 20 × 20 pixels

// The newest presented frame once the engine stops presenting.
QImage settled(const PreviewSurface& surface) {
  std::uint64_t seen = 0;
  QElapsedTimer still;
  still.start();
  TestSupport::waitUntil([&] {
    const std::uint64_t n = surface.presentedCount();
    if (n != seen || surface.currentFrame().isNull()) {
      seen = n;
      still.restart();
    }
    return still.elapsed() > 400;
  });
  return surface.currentFrame();
}

// The largest difference of one channel between the means of two pictures
// of the same size, over the 20 × 20 blocks that are flat in `a` (no channel
// spans more than 6 levels): colour, not the encoder's or the scalers'
// treatment of edges and noise. *compared: how many blocks that was.
int furthestFlatMean(const QImage& a, const QImage& b, int* compared) {
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  int furthest = 0;
  *compared = 0;
  for (int by = 0; by + kBlock <= x.height(); by += kBlock)
    for (int bx = 0; bx + kBlock <= x.width(); bx += kBlock) {
      int d[3] = {};
      bool flat = true;
      for (int ch = 0; ch < 3 && flat; ++ch) {
        double sx = 0, sy = 0;
        int low = 255, high = 0;
        for (int j = by; j < by + kBlock; ++j)
          for (int i = bx; i < bx + kBlock; ++i) {
            const int v = x.constScanLine(j)[i * 3 + ch];
            low = std::min(low, v);
            high = std::max(high, v);
            sx += v;
            sy += y.constScanLine(j)[i * 3 + ch];
          }
        flat = high - low <= 6;
        d[ch] = int(std::lround(std::abs(sx - sy) / (kBlock * kBlock)));
      }
      if (!flat) continue;
      ++*compared;
      furthest = std::max({furthest, d[0], d[1], d[2]});
    }
  return furthest;
}

TEST(ExportColour, TheExportedFrameShowsThePreviewsColours) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  struct Case {
    const char* name;
    QSize size;
    QStringList colour;  // the ffmpeg command's conversion and tags
    Exporter::Resolution resolution;
  } cases[] = {
      {"untagged SD", {640, 480}, {}, Exporter::Resolution::hd720},
      {"untagged HD", {1920, 1080}, {}, Exporter::Resolution::hd1080},
      {"tagged 601 HD",
       {1920, 1080},
       {"-vf", "scale=out_color_matrix=bt601:out_range=tv", "-colorspace", "smpte170m",
        "-color_primaries", "smpte170m", "-color_trc", "smpte170m"},
       Exporter::Resolution::hd1080},
      {"tagged 709 SD",
       {640, 480},
       {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
        "-color_primaries", "bt709", "-color_trc", "bt709"},
       Exporter::Resolution::hd720},
      {"tagged 709 HD",
       {1920, 1080},
       {"-vf", "scale=out_color_matrix=bt709:out_range=tv", "-colorspace", "bt709",
        "-color_primaries", "bt709", "-color_trc", "bt709"},
       Exporter::Resolution::hd1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString stem = QString::fromLatin1(c.name).replace(' ', '-');
    const QString clip = dir.filePath(stem + ".mp4");
    const QString size = QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height());
    ASSERT_TRUE(TestSupport::runFfmpeg(
        QStringList{"-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=10:d=0.5"} + c.colour +
        QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                    clip}));

    // The proxy store gives a source whose long side is above 1280 a half
    // rendition, which a drawable this small decodes in its place.
    RenderServices services;
    std::optional<QUrl> half;
    if (std::max(c.size.width(), c.size.height()) > 1280) {
      const QString path = dir.filePath(stem + ".half.mov");
      const auto plan = ProxyTranscode::plan(clip, {{path, ProxyTranscode::kHalfLongSide}});
      ASSERT_TRUE(std::holds_alternative<ProxyTranscode::Plan>(plan));
      ASSERT_FALSE(ProxyTranscode::run(std::get<ProxyTranscode::Plan>(plan)));
      half = QUrl::fromLocalFile(path);
    }
    services.proxies = [&](const QUrl&) { return RenderServices::Proxies{std::nullopt, half}; };

    ProjectState state;
    state.frameRate = 10;
    state.clips = {RecordBuilders::videoClip(0, 0.5, 0, QUrl::fromLocalFile(clip))};

    PreviewEngine engine;
    engine.setServices(services);
    engine.update(state);
    engine.clock().pin(0);
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(kDrawable);
    engine.setSurface(surface);
    const QImage preview = settled(*surface);
    ASSERT_EQ(preview.size(), kDrawable);

    const QString movie = dir.filePath(stem + "-export.mp4");
    Exporter exporter;
    QCoro::waitFor(exporter.exportProject(state, Exporter::Format::mp4H264, c.resolution,
                                          QUrl::fromLocalFile(movie)));
    ASSERT_FALSE(exporter.lastError()) << exporter.lastError()->toStdString();
    // The ffmpeg command reads the export by its tags (exact rounding: its
    // fast path alone is 3 levels off on saturated colours).
    const QByteArray rgb = MediaFiles::decode(
        movie, {.filter = QStringLiteral("scale=%1:%2:flags=area+accurate_rnd+full_chroma_int")
                              .arg(kDrawable.width())
                              .arg(kDrawable.height()),
                .frames = 1});
    ASSERT_EQ(rgb.size(), kDrawable.width() * kDrawable.height() * 3);
    const QImage exported =
        QImage(reinterpret_cast<const uchar*>(rgb.constData()), kDrawable.width(),
               kDrawable.height(), kDrawable.width() * 3, QImage::Format_RGB888)
            .copy();

    int compared = 0;
    EXPECT_LE(furthestFlatMean(preview, exported, &compared), 3);
    EXPECT_GT(compared, 600) << "most of testsrc2's picture is flat colour";

    // The two pictures side by side, for a look.
    const QString shot = qEnvironmentVariable("QOR_COLOUR_SHOT");
    if (!shot.isEmpty() && stem == QLatin1String("untagged-HD")) {
      QImage pair(kDrawable.width() * 2 + 8, kDrawable.height(), QImage::Format_RGB32);
      pair.fill(Qt::white);
      QPainter p(&pair);
      p.drawImage(0, 0, preview);
      p.drawImage(kDrawable.width() + 8, 0, exported);
      p.end();
      pair.save(shot);
    }
  }
}

// The largest difference of one channel between the means of `a` and `b`
// inside `r`.
int furthestMeanIn(const QImage& x, const QImage& y, QRect r) {
  const QImage a = x.convertToFormat(QImage::Format_RGB888);
  const QImage b = y.convertToFormat(QImage::Format_RGB888);
  int furthest = 0;
  for (int ch = 0; ch < 3; ++ch) {
    double sa = 0, sb = 0;
    for (int j = r.top(); j <= r.bottom(); ++j)
      for (int i = r.left(); i <= r.right(); ++i) {
        sa += a.constScanLine(j)[i * 3 + ch];
        sb += b.constScanLine(j)[i * 3 + ch];
      }
    furthest = std::max(furthest, int(std::lround(std::abs(sa - sb) / (r.width() * r.height()))));
  }
  return furthest;
}

// The video stream's colour space, primaries and transfer, as ffprobe
// names them.
QString colourTags(const QString& movie) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
          {"-v", "error", "-select_streams", "v:0", "-show_entries",
           "stream=color_space,color_primaries,color_transfer", "-of", "csv=p=0", movie});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// HDR footage (PQ, HLG) made from SDR pictures with SDR white at 100 nits
// is previewed and exported as those SDR pictures: white stays white, not
// the grey its stored values read as, and the export is tagged BT.709.
TEST(ExportColour, HdrFootageIsPreviewedAndExportedInSdr) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  const QString sdr = dir.filePath("hdr-source-sdr.mp4");
  // Inside the white and the grey box drawn over the pattern.
  const QRect kWhiteBox(20, 20, 200, 120), kGreyBox(260, 20, 200, 120);
  ASSERT_TRUE(TestSupport::runFfmpeg({"-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc2=s=960x540:r=10:d=0.5",
                                      "-vf",
                                      "drawbox=x=0:y=0:w=240:h=160:c=white:t=fill,"
                                      "drawbox=x=240:y=0:w=240:h=160:c=gray:t=fill,"
                                      "scale=out_color_matrix=bt709:out_range=tv",
                                      "-colorspace",
                                      "bt709",
                                      "-color_primaries",
                                      "bt709",
                                      "-color_trc",
                                      "bt709",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-qp",
                                      "0",
                                      "-pix_fmt",
                                      "yuv420p",
                                      sdr}));
  const auto rgbOf = [](const QString& movie) {
    const QByteArray rgb = MediaFiles::decode(
        movie, {.filter = QStringLiteral("scale=%1:%2:flags=area+accurate_rnd+full_chroma_int")
                              .arg(kDrawable.width())
                              .arg(kDrawable.height()),
                .frames = 1});
    if (rgb.size() != kDrawable.width() * kDrawable.height() * 3) return QImage();
    return QImage(reinterpret_cast<const uchar*>(rgb.constData()), kDrawable.width(),
                  kDrawable.height(), kDrawable.width() * 3, QImage::Format_RGB888)
        .copy();
  };
  const QImage original = rgbOf(sdr);
  ASSERT_FALSE(original.isNull());
  for (const QString transfer : {QStringLiteral("smpte2084"), QStringLiteral("arib-std-b67")}) {
    SCOPED_TRACE(transfer.toStdString());
    const QString clip = dir.filePath("hdr-source-" + transfer + ".mp4");
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-i", sdr, "-vf",
         "zscale=tin=bt709:t=" + transfer +
             ":pin=bt709:p=bt2020:min=bt709:m=2020_ncl:rin=tv:r=tv:npl=100,format=yuv420p10le",
         "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-color_primaries",
         "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc", clip}));
    // The ffmpeg command's own tone map of the same file: saturated
    // colours lose up to 31 levels on their way into 10-bit PQ and back
    // (pure green gains red), so colours are compared with it, and the
    // whites and greys with the SDR original.
    const QString toneMapped = dir.filePath("hdr-command-" + transfer + ".mp4");
    ASSERT_TRUE(TestSupport::runFfmpeg(
        {"-i", clip, "-vf",
         "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=clip:desat=0,"
         "zscale=t=bt709:m=bt709:r=tv,format=yuv420p",
         "-c:v", "libx264", "-qp", "0", "-colorspace", "bt709", "-color_primaries", "bt709",
         "-color_trc", "bt709", toneMapped}));
    const QImage reference = rgbOf(toneMapped);
    ASSERT_FALSE(reference.isNull());
    ProjectState state;
    state.frameRate = 10;
    state.clips = {RecordBuilders::videoClip(0, 0.5, 0, QUrl::fromLocalFile(clip))};

    PreviewEngine engine;
    engine.update(state);
    engine.clock().pin(0);
    auto surface = std::make_shared<PreviewSurface>();
    surface->setDrawableSize(kDrawable);
    engine.setSurface(surface);
    const QImage preview = settled(*surface);
    ASSERT_EQ(preview.size(), kDrawable);
    int compared = 0;
    EXPECT_LE(furthestFlatMean(reference, preview, &compared), 4);
    EXPECT_GT(compared, 600);
    for (const QRect box : {kWhiteBox, kGreyBox})
      EXPECT_LE(furthestMeanIn(original, preview, box), 4);

    const QString movie = dir.filePath("hdr-export-" + transfer + ".mp4");
    Exporter exporter;
    QCoro::waitFor(exporter.exportProject(state, Exporter::Format::mp4H264,
                                          Exporter::Resolution::hd1080,
                                          QUrl::fromLocalFile(movie)));
    ASSERT_FALSE(exporter.lastError()) << exporter.lastError()->toStdString();
    EXPECT_EQ(colourTags(movie), "bt709,bt709,bt709");
    const QImage exported = rgbOf(movie);
    ASSERT_FALSE(exported.isNull());
    EXPECT_LE(furthestFlatMean(reference, exported, &compared), 4);
    EXPECT_GT(compared, 600);
    for (const QRect box : {kWhiteBox, kGreyBox})
      EXPECT_LE(furthestMeanIn(original, exported, box), 4);
  }
}

}  // namespace
