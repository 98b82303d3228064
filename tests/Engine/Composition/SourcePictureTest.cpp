// Source pictures whose stored samples are not what is shown: an anamorphic
// clip (non-square samples) is shown at its display aspect, and a clip with
// alpha that fills the canvas exactly shows black where it is transparent.
// The export, the frame capture and the preview draw the same picture, each
// compared with ffmpeg's own reading of the file.

#include "Engine/Color/FrameCapture.h"
#include "Engine/Playback/PreviewEngine.h"
#include "support/ExportFrames.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cmath>

namespace {

// PSNR of two RGB24 pictures of the same length, in dB (99 when equal).
double psnrOf(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size() || a.isEmpty()) return 0;
  double sum = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    const double d = double(uchar(a[i])) - double(uchar(b[i]));
    sum += d * d;
  }
  const double mse = sum / double(a.size());
  return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

QByteArray rgbBytes(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  QByteArray out;
  out.reserve(qsizetype(rgb.width()) * rgb.height() * 3);
  for (int y = 0; y < rgb.height(); ++y)
    out.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
  return out;
}

// The first frame of `path` (what every view below is asked for: the
// picture changes from frame to frame) as ffmpeg shows it at `size` (its sample
// aspect applied by the scale, its alpha dropped), with the columns from
// `blackFrom` on painted black.
QByteArray reference(const QString& path, QSize size, int blackFrom = -1) {
  QByteArray rgb = MediaFiles::decode(
      path,
      {.filter =
           QStringLiteral("scale=%1:%2:in_color_matrix=bt709").arg(size.width()).arg(size.height()),
       .frames = 1});
  if (rgb.size() != qsizetype(size.width()) * size.height() * 3) return {};
  if (blackFrom >= 0)
    for (int y = 0; y < size.height(); ++y)
      std::fill(rgb.begin() + (qsizetype(y) * size.width() + blackFrom) * 3,
                rgb.begin() + qsizetype(y + 1) * size.width() * 3, char(0));
  return rgb;
}

ProjectState documentOf(const QString& path) {
  ProjectState state;
  state.ratio = CanvasRatio::wide;
  VideoClip clip;
  clip.name = QStringLiteral("shot");
  clip.sourceURL = QUrl::fromLocalFile(path);
  clip.sourceDuration = 0.3;
  state.clips.append(clip);
  return state;
}

QByteArray exported(const ProjectState& state, const QString& movie,
                    Exporter::Resolution resolution) {
  const ExportFrames::Exported out =
      ExportFrames::exportAndDecode(state, movie, resolution, {.frames = 1});
  EXPECT_FALSE(out.error) << out.error.value_or(QString()).toStdString();
  return out.frames;
}

QByteArray captured(const ProjectState& state, QSize size) {
  const FrameCapture::Rendered r = FrameCapture::renderedFrameNow(state, 0, size.width());
  EXPECT_EQ(r.image.size(), size);
  return rgbBytes(r.image);
}

QByteArray previewed(const ProjectState& state, QSize size) {
  PreviewEngine engine(PreviewEngine::Options{false});
  auto surface = std::make_shared<PreviewSurface>();
  surface->setDrawableSize(size);
  engine.setSurface(surface);
  engine.update(state);
  engine.clock().pin(0);
  bool shown = false;
  TestSupport::waitUntil([&] {
    const PreviewEngine::StepReport r = engine.renderOnce();
    shown = shown || (r.presented && r.exact);
    return shown;
  });
  EXPECT_TRUE(shown) << "the layer never got its picture";
  const QImage frame = surface->currentFrame();
  EXPECT_EQ(frame.size(), size);
  return rgbBytes(frame);
}

struct PictureCase {
  const char* name;
  const char* file;
  QStringList encode;  // ffmpeg arguments after the lavfi source
  const char* source;  // lavfi source
  Exporter::Resolution resolution;
  QSize canvas;          // of that resolution
  bool rightThirdClear;  // the source's right third is transparent
};

// SMPTE bars are 1440 × 1080 stored with 4:3 samples, 1920 × 1080 shown; a
// 16:9 canvas filled by its stored shape loses an eighth at top and bottom.
// The ProRes 4444 picture covers a 1280 × 720 canvas exactly; its right
// third has alpha 0 over colours that must not show.
const PictureCase kPictureCases[] = {
    {"anamorphic H.264",
     "anamorphic.mp4",
     {"-vf", "setsar=4/3", "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-colorspace",
      "bt709", "-color_primaries", "bt709", "-color_trc", "bt709"},
     "smptebars=s=1440x1080:r=10:d=0.3",
     Exporter::Resolution::hd1080,
     QSize(1920, 1080),
     false},
    {"ProRes 4444 with a transparent third",
     "alpha.mov",
     {"-vf",
      "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(gte(X,W*2/3),0,255)',"
      "scale=out_color_matrix=bt709:out_range=tv,format=yuva444p10le",
      "-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-colorspace", "bt709",
      "-color_primaries", "bt709", "-color_trc", "bt709"},
     "testsrc2=s=1280x720:r=10:d=0.3",
     Exporter::Resolution::hd720,
     QSize(1280, 720),
     true},
};

TEST(SourcePicture, ExportCaptureAndPreviewShowWhatTheFileShows) {
  if (TestSupport::ffmpegPath().isEmpty()) GTEST_SKIP() << "no ffmpeg";
  const QDir dir(TestSupport::sandboxRoot());
  for (const PictureCase& c : kPictureCases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(c.file);
    ASSERT_TRUE(TestSupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", c.source} + c.encode +
                                       QStringList{path}));
    const QSize canvas = c.canvas;
    const auto clearFrom = [&](QSize size) {
      return c.rightThirdClear ? size.width() * 2 / 3 : -1;
    };
    const QByteArray expected = reference(path, canvas, clearFrom(canvas));
    ASSERT_FALSE(expected.isEmpty());
    const ProjectState state = documentOf(path);

    const double movie = psnrOf(
        exported(state, dir.filePath(QStringLiteral("out-") + c.file + ".mp4"), c.resolution),
        expected);
    EXPECT_GT(movie, 30) << "export";
    EXPECT_GT(psnrOf(captured(state, canvas), expected), 30) << "capture";
    const QSize half = canvas / 2;
    EXPECT_GT(psnrOf(previewed(state, half), reference(path, half, clearFrom(half))), 30)
        << "preview";
  }
}

}  // namespace
