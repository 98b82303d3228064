#include "BuildFixtures.h"

#include "Engine/Composition/VideoCompositionRenderer.h"
#include "Platform/Image/PixelOps.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace BuildFixtures {

QString path(const QString& name) {
  static const QString dir = [] {
    const QString d = TestSupport::sandboxRoot() + "/build-media";
    QDir().mkpath(d);
    const bool made = TestSupport::runFfmpeg(
        {"-f", "lavfi", "-i", "testsrc=size=64x36:rate=5:duration=10", "-f", "lavfi", "-i",
         "sine=frequency=1000:sample_rate=48000:duration=10", "-f", "lavfi", "-i",
         "testsrc=size=1920x1080:rate=10:duration=0.2",
         // outputs
         "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
         "yuv420p", "-c:a", "aac", d + "/tone10.mp4",  //
         "-map", "0:v", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         d + "/picture10.mp4",                                    //
         "-map", "1:a", "-c:a", "pcm_s16le", d + "/sound10.wav",  //
         "-map", "2:v", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
         d + "/flat.mp4",  //
         "-map", "0:v", "-frames:v", "1", d + "/still.png"});
    // The turn is a display matrix written by a stream copy.
    const bool turned =
        made && TestSupport::runFfmpeg({"-i", d + "/flat.mp4", "-c", "copy", "-metadata:s:v:0",
                                        "rotate=270", d + "/turned.mp4"});
    return turned ? d : QString();
  }();
  if (dir.isEmpty()) return {};
  const QString p = dir + '/' + name;
  return QFileInfo(p).isFile() ? p : QString();
}

QString flatMovie(const QString& name, const QString& colour, int seconds) {
  const QString path = QDir(TestSupport::sandboxRoot()).filePath(name);
  if (QFile::exists(path)) return path;
  const bool ok = TestSupport::runFfmpeg(
      {"-f", "lavfi", "-i", QStringLiteral("color=c=%1:s=64x36:r=30:d=%2").arg(colour).arg(seconds),
       "-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "15", "-bf", "2", path});
  return ok ? path : QString();
}

Rendered renderCentres(VideoCompositionRenderer& renderer, int64_t count) {
  Rendered out;
  out.error = renderer.render(count, [&](const RenderedFrame& f) {
    out.order.append(f.index);
    const QImage image = Pixels::toWorking(f.frame);
    out.centres.append(image.isNull() ? QColor() : QColor(image.pixel(32, 18)));
    return true;
  });
  return out;
}

}  // namespace BuildFixtures
