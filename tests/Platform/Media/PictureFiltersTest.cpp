// What decoding does to pictures that cannot be shown as stored: interlaced
// pictures come out deinterlaced as the ffmpeg command's own bwdif gives
// them, HDR pictures tone mapped into BT.709 SDR, and every other picture
// untouched. Fixtures are made by the ffmpeg command at test time.

#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Media/MovieWriter.h"
#include "Platform/Media/PictureFilters.h"
#include "Platform/Media/SeekingDecoder.h"

#include "MediaFixtures.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace {

constexpr int kInterlacedWidth = 320, kInterlacedHeight = 240;

// Bars moving 6 pixels a field, woven into top-field-first interlaced
// pictures at 25 a second (0.4 s).
QString interlacedBars() {
  const QString out = MediaFixtures::folder("interlaced") + "/bars-tff.mp4";
  if (QFile::exists(out)) return out;
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i",
       "color=c=black:s=320x240:r=50:d=0.4,format=yuv420p,"
       "geq=lum='if(lt(mod(X+N*6\\,48)\\,24)\\,235\\,16)':cb=128:cr=128",
       "-vf", "tinterlace=interleave_top,fieldorder=tff", "-flags", "+ilme+ildct", "-top", "1",
       "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", out});
  return made ? out : QString();
}

// The luma planes (limited range, as stored) of every picture of `path`, of
// `width` × `height`, as the ffmpeg command decodes them, after `filter`
// when one is given.
QByteArray commandLuma(const QString& path, int width, int height, const QString& filter = {}) {
  const QString out = path + (filter.isEmpty() ? ".yuv" : ".filtered.yuv");
  QStringList args{"-i", path};
  if (!filter.isEmpty()) args << "-vf" << filter;
  args << QStringList{"-f", "rawvideo", "-pix_fmt", "yuv420p", out};
  if (!TestSupport::runFfmpeg(args)) return {};
  QFile f(out);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray all = f.readAll();
  const qsizetype plane = qsizetype(width) * height, picture = plane * 3 / 2;
  QByteArray luma;
  for (qsizetype at = 0; at + picture <= all.size(); at += picture) luma += all.mid(at, plane);
  return luma;
}

// Luma of a decoded 8-bit picture, rows packed.
QByteArray lumaOf(const AVFrame* f) {
  QByteArray y;
  for (int row = 0; row < f->height; ++row)
    y.append(reinterpret_cast<const char*>(f->data[0] + row * f->linesize[0]), f->width);
  return y;
}

// Mean |row i − the mean of rows i−1 and i+1|: what the weave of two
// fields in different places adds to a picture.
double combing(const QByteArray& y, int width, int height) {
  double sum = 0;
  for (int row = 1; row + 1 < height; ++row)
    for (int x = 0; x < width; ++x) {
      const auto at = [&](int r) { return double(uchar(y[r * width + x])); };
      sum += std::abs(at(row) - (at(row - 1) + at(row + 1)) / 2);
    }
  return sum / (double(width) * (height - 2));
}

double psnr(const QByteArray& a, const QByteArray& b) {
  double se = 0;
  for (qsizetype i = 0; i < a.size(); ++i) se += std::pow(double(uchar(a[i])) - uchar(b[i]), 2);
  const double mse = se / double(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Every picture of the file's video stream, in order, through the decoder;
// their times in seconds go to `seconds` when given.
std::vector<FramePtr> decodeAll(const QString& path, std::vector<double>* seconds = nullptr) {
  std::vector<FramePtr> out;
  auto opened = FormatContext::open(path, {std::chrono::seconds(20), {}});
  if (!opened) return out;
  FormatContext fc = opened.take();
  auto decoder = SeekingDecoder::open(fc, fc.videoStream());
  if (!decoder) return out;
  for (;;) {
    auto next = decoder.value().next();
    if (!next || !next.value().frame) break;
    if (seconds) seconds->push_back(next.value().seconds);
    out.push_back(std::move(next.value().frame));
  }
  return out;
}

TEST(PictureFilters, InterlacedPicturesAreDeinterlacedAsTheCommandsBwdif) {
  const QString path = interlacedBars();
  ASSERT_FALSE(path.isEmpty());
  const QByteArray woven = commandLuma(path, kInterlacedWidth, kInterlacedHeight);
  const QByteArray reference =
      commandLuma(path, kInterlacedWidth, kInterlacedHeight,
                  QStringLiteral("bwdif=mode=send_frame:parity=auto:deint=interlaced"));
  const int plane = kInterlacedWidth * kInterlacedHeight;
  ASSERT_EQ(woven.size(), 10 * plane);
  ASSERT_EQ(reference.size(), 10 * plane);

  // Sequentially: every stored picture comes out once, at its own time,
  // the held-back last one too.
  std::vector<double> seconds;
  const std::vector<FramePtr> pictures = decodeAll(path, &seconds);
  ASSERT_EQ(pictures.size(), 10u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(seconds[i], 0.04 * double(i), 1e-6);
    const QByteArray y = lumaOf(pictures[i].get());
    const QByteArray stored = woven.mid(qsizetype(i) * plane, plane);
    EXPECT_GT(combing(stored, kInterlacedWidth, kInterlacedHeight), 20.0);
    EXPECT_LT(combing(y, kInterlacedWidth, kInterlacedHeight),
              combing(stored, kInterlacedWidth, kInterlacedHeight) / 4);
    EXPECT_GT(psnr(y, reference.mid(qsizetype(i) * plane, plane)), 35.0);
  }

  // A still read from the middle is deinterlaced the same way.
  auto opened = FormatContext::open(path, {std::chrono::seconds(20), {}});
  ASSERT_TRUE(opened);
  auto still = decodeNearest(opened.value(), opened.value().videoStream(), 0.2);
  ASSERT_TRUE(still);
  const QByteArray y = lumaOf(still.value().get());
  EXPECT_GT(psnr(y, reference.mid(5 * plane, plane)), 35.0);
}

TEST(PictureFilters, ProgressivePicturesPassUntouched) {
  const QString path = MediaFixtures::path("counter.mp4");
  ASSERT_FALSE(path.isEmpty());
  const std::vector<FramePtr> pictures = decodeAll(path);
  ASSERT_EQ(pictures.size(), 50u);
  const QByteArray stored = commandLuma(path, pictures[0]->width, pictures[0]->height);
  const int plane = pictures[0]->width * pictures[0]->height;
  for (size_t i = 0; i < pictures.size(); ++i) {
    EXPECT_FALSE(PictureFilters::isInterlaced(pictures[i].get()));
    EXPECT_EQ(lumaOf(pictures[i].get()), stored.mid(qsizetype(i) * plane, plane)) << i;
  }
}

// SDR test bars, 1280×720 (the size an export is tagged BT.709 at): white,
// mid grey and six coloured patches, in a lossless BT.709 file.
QString sdrBars() {
  const QString out = MediaFixtures::folder("sdr-bars") + "/sdr.mp4";
  if (QFile::exists(out)) return out;
  QString boxes;
  const char* colours[] = {"red", "green", "blue", "yellow", "cyan", "magenta", "gray"};
  for (int i = 0; i < 7; ++i)
    boxes += QStringLiteral(",drawbox=x=%1:y=360:w=160:h=360:c=%2:t=fill")
                 .arg(160 + i * 160)
                 .arg(QLatin1String(colours[i]));
  const bool made = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", "color=c=white:s=1280x720:r=25:d=0.12" + boxes, "-pix_fmt", "yuv420p",
       "-c:v", "libx264", "-qp", "0", "-color_primaries", "bt709", "-color_trc", "bt709",
       "-colorspace", "bt709", out});
  return made ? out : QString();
}

// The SDR bars carried into HDR: BT.2020 primaries and matrix, `transfer`
// (PQ or HLG) with SDR white at 100 nits, 10-bit HEVC, tagged as such.
QString hdrBars(const QString& sdr, const QString& transfer) {
  const QString out = MediaFixtures::folder("hdr-bars-" + transfer) + "/bars.mp4";
  if (QFile::exists(out)) return out;
  const bool made = TestSupport::runFfmpeg(
      {"-i", sdr, "-vf",
       "zscale=tin=bt709:t=" + transfer +
           ":pin=bt709:p=bt2020:min=bt709:m=2020_ncl:rin=tv:r=tv:npl=100,format=yuv420p10le",
       "-c:v", "libx265", "-x265-params", "log-level=error:lossless=1", "-color_primaries",
       "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc", out});
  return made ? out : QString();
}

QStringList probeStream(const QString& path, const QString& entries) {
  QProcess p;
  p.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
          {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=" + entries, "-of",
           "default=nw=1", path});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Mean RGB of a 40×40 patch centred at (x, y).
QColor patch(const QImage& image, int x, int y) {
  double r = 0, g = 0, b = 0;
  for (int j = y - 20; j < y + 20; ++j)
    for (int i = x - 20; i < x + 20; ++i) {
      const QColor c = image.pixelColor(i, j);
      r += c.red();
      g += c.green();
      b += c.blue();
    }
  return QColor(int(std::lround(r / 1600)), int(std::lround(g / 1600)), int(std::lround(b / 1600)));
}

TEST(PictureFilters, HdrPicturesAreToneMappedIntoSdr) {
  const QString sdr = sdrBars();
  ASSERT_FALSE(sdr.isEmpty());
  const std::vector<FramePtr> original = decodeAll(sdr);
  ASSERT_FALSE(original.empty());
  const QImage reference = frameToImage(original[0].get(), {});
  const int patchX[] = {80, 240, 400, 560, 720, 880, 1040, 1200};
  for (const QString transfer : {QStringLiteral("smpte2084"), QStringLiteral("arib-std-b67")}) {
    SCOPED_TRACE(transfer.toStdString());
    const QString hdr = hdrBars(sdr, transfer);
    ASSERT_FALSE(hdr.isEmpty());
    // The import says so (MediaInfo::hdr); the SDR original is not HDR.
    EXPECT_TRUE(MediaProbe::probe(hdr).value().hdr);
    EXPECT_FALSE(MediaProbe::probe(sdr).value().hdr);
    // As stored, white is grey: that is what an SDR reading shows.
    const QByteArray stored = commandLuma(hdr, 1280, 720);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_LT(uchar(stored[100 * 1280 + 640]), 200);

    const std::vector<FramePtr> pictures = decodeAll(hdr);
    ASSERT_EQ(pictures.size(), original.size());
    const AVFrame* f = pictures[0].get();
    EXPECT_EQ(f->color_trc, AVCOL_TRC_BT709);
    EXPECT_EQ(f->color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(f->colorspace, AVCOL_SPC_BT709);
    const QImage shown = frameToImage(f, {});
    ASSERT_EQ(shown.size(), reference.size());
    for (int x : patchX) {
      for (int y : {180, 540}) {
        SCOPED_TRACE(QStringLiteral("patch at %1,%2").arg(x).arg(y).toStdString());
        // Saturated patches lose up to 30 levels in a channel on their way
        // into the 10-bit HDR file and back (FFmpeg 5.1.9's zscale; the
        // ffmpeg command's own tone map of the same file gives the same:
        // cyan's red 29, yellow's blue 15); white and grey keep theirs
        // within 4.
        const int within = x == 80 || x == 1200 || y == 180 ? 4 : 32;
        const QColor a = patch(shown, x, y), b = patch(reference, x, y);
        EXPECT_NEAR(a.red(), b.red(), within);
        EXPECT_NEAR(a.green(), b.green(), within);
        EXPECT_NEAR(a.blue(), b.blue(), within);
      }
    }

    // Written as the export writes pictures: SDR white, tagged BT.709.
    const QString exported = MediaFixtures::folder("hdr-export") + "/" + transfer + ".mp4";
    auto writer = MovieWriter::create(
        exported, {MovieContainer::mp4, MovieVideoSettings(VideoCodec::h264, 1280, 720, 25, 0),
                   std::nullopt});
    ASSERT_TRUE(writer);
    for (size_t i = 0; i < pictures.size(); ++i)
      ASSERT_TRUE(writer.value()->appendVideo(VideoFrame::adopt(av_frame_clone(pictures[i].get())),
                                              MediaTime::make(qint64(i), 25)));
    ASSERT_TRUE(writer.value()->finish(MediaTime::make(qint64(pictures.size()), 25)));
    EXPECT_EQ(probeStream(exported, "color_space,color_transfer,color_primaries"),
              (QStringList{"color_space=bt709", "color_transfer=bt709", "color_primaries=bt709"}));
    const QByteArray written = commandLuma(exported, 1280, 720);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_NEAR(uchar(written[100 * 1280 + 640]), 235, 3);
  }
}

}  // namespace
