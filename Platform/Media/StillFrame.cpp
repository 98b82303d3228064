#include "Platform/Media/StillFrame.h"

#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/FrameImage.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/Media/LocalFile.h"
#include "Platform/Media/PictureHeader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <optional>

namespace StillFrame {

QSize fitSize(QSize display, QSize box) {
  if (display.isEmpty()) return {};
  if (box.width() <= 0 || box.height() <= 0) box = QSize(kMaxSide, kMaxSide);
  const double scale = std::min(
      {1.0, double(box.width()) / display.width(), double(box.height()) / display.height()});
  return QSize(std::clamp(int(std::lround(display.width() * scale)), 1, box.width()),
               std::clamp(int(std::lround(display.height() * scale)), 1, box.height()));
}

namespace {

// JPEG pictures above this size are decoded reduced when the box asks for at
// most half of each side: libjpeg then scales while it decodes.
constexpr qint64 kReducedAbovePixels = 8'000'000;

// The picture at `path` decoded reduced to fit `box`, or nullopt when it is
// not a large JPEG asked small (or does not read here; the full path then
// reports why).
std::optional<QImage> reducedPicture(const QString& path, QSize box, const Options& options) {
  if (box.width() <= 0 || box.height() <= 0) return std::nullopt;
  const auto opened = openLocalFile(path);
  if (!opened) return std::nullopt;
  // Read through the checked descriptor, never the path again.
  QFile device;
  if (!device.open(opened.value().fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return std::nullopt;
  QImageReader reader(&device);
  reader.setDecideFormatFromContent(true);
  if (reader.format() != "jpeg") return std::nullopt;
  const QSize stored = reader.size();
  const qint64 pixels = qint64(stored.width()) * stored.height();
  if (stored.isEmpty() || pixels <= kReducedAbovePixels || pixels > PictureHeader::kMaxPixels)
    return std::nullopt;
  const bool turns = options.appliesPreferredTransform;
  const bool quarter =
      turns && reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize display = quarter ? stored.transposed() : stored;
  const QSize out = fitSize(display, box);
  if (out.width() * 2 > display.width() || out.height() * 2 > display.height()) return std::nullopt;
  reader.setAutoTransform(turns);
  reader.setScaledSize(quarter ? out.transposed() : out);  // the stored picture's size
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGBA8888);
  if (image.size() != out)
    image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image;
}

// A HEIC/HEIF still through libheif (FFmpeg cannot open one), fitted into
// `box`. libheif has no interrupt, so the cancel flag is checked around the
// decode; its pixel limit stands in for the deadline.
MediaResult<QImage> heifFrame(const QString& path, QSize box, const Options& options) {
  const QString name = QFileInfo(path).fileName();
  if (options.cancel.isCancelled()) return mediaError(MediaErrorKind::Cancelled, name);
  auto decoded = HeifStill::picture(path, options.appliesPreferredTransform);
  if (!decoded) return decoded.error();
  if (options.cancel.isCancelled()) return mediaError(MediaErrorKind::Cancelled, name);
  QImage image = decoded.take();
  const QSize out = fitSize(image.size(), box);
  if (out.isEmpty()) return mediaError(MediaErrorKind::NoFrame, name);
  if (image.size() != out)
    image = image.scaled(out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return image.convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

MediaResult<QImage> frame(const QString& path, double seconds, QSize box, const Options& options) {
  if (HeifStill::handles(path)) return heifFrame(path, box, options);
  if (auto reduced = reducedPicture(path, box, options)) return *std::move(reduced);
  auto opened = FormatContext::open(path, {options.timeout, options.cancel});
  if (!opened) return opened.error();
  FormatContext& fc = opened.value();
  const int index = fc.pictureStream();
  if (index < 0) return fc.failure(MediaErrorKind::NoFrame);

  auto decoded = decodeNearest(fc, index, seconds);
  if (!decoded) {
    if (decoded.error().kind != MediaErrorKind::NoFrame) return decoded.error();
    const QString at = QString::number(std::isfinite(seconds) ? seconds : 0.0, 'f', 2);
    return MediaError{MediaErrorKind::NoFrame,
                      QStringLiteral("\"%1\" has no picture that could be decoded at %2 s.")
                          .arg(fc.file().name, at)};
  }
  const AVFrame* picture = decoded.value().get();

  const QSize natural = pictureSize(fc, index, picture);
  if (natural.isEmpty()) return fc.failure(MediaErrorKind::NoFrame);
  const AffineTransform turn = options.appliesPreferredTransform
                                   ? pictureTransform(fc, index, picture, natural)
                                   : AffineTransform{};
  const QSize display = turn.mapSize(natural);
  const QSize out = fitSize(display, box);
  if (out.isEmpty()) return fc.failure(MediaErrorKind::NoFrame);

  QImage image = turnedFrameImage(picture, natural, turn, out);
  if (image.isNull()) return fc.failure(MediaErrorKind::NoFrame);
  return image;
}

QCoro::Task<MediaResult<QImage>> frameAsync(QString path, double seconds, QSize box,
                                            Options options) {
  // A named future: g++ 12 destroys a capturing lambda twice when it is a
  // temporary inside a co_await expression.
  auto work = QtConcurrent::run(
      [path, seconds, box, options] { return frame(path, seconds, box, options); });
  co_return co_await work;
}

}  // namespace StillFrame
