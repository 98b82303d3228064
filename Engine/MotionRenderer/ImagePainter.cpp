#include "Engine/MotionRenderer/ImagePainter.h"

#include "Engine/MotionRenderer/ChromaKey.h"
#include "Engine/MotionRenderer/RasterCache.h"
#include "Platform/FileRead.h"
#include "Platform/Image/HexColor.h"
#include "Platform/Log.h"
#include "Platform/Media/StillFrame.h"

#include <QBuffer>
#include <QImageReader>
#include <QSet>

#include <cmath>
#include <mutex>

namespace MotionRenderer {
namespace {

constexpr qint64 kMaxPictureBytes = qint64(256) << 20;

// Logs the first failure of each path.
void logUnreadable(const QString& path, const QString& why) {
  static std::mutex lock;
  static auto* logged = new QSet<QString>;  // never destroyed: render threads may outlive main
  {
    std::lock_guard g(lock);
    if (logged->contains(path)) return;
    logged->insert(path);
  }
  Log::line(
      QStringLiteral("motion"),
      QStringLiteral("picture %1 cannot be read (%2); its layers draw nothing").arg(path, why));
}

}  // namespace

QImage readPicture(const QString& path) {
  // Read through FileRead (regular files only, opened without blocking,
  // bounded): a named pipe or a device in a picture's place is refused, not
  // waited on.
  const FileRead::Result file = FileRead::readAll(path, kMaxPictureBytes);
  if (!file.ok()) {
    logUnreadable(path, file.errorText);
    return {};
  }
  QBuffer buffer;
  buffer.setData(file.bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  QImage image;
  if (reader.canRead()) image = reader.read();
  if (image.isNull()) {
    const MediaResult<QImage> still = StillFrame::frame(path, 0, QSize());
    if (!still.ok()) {
      logUnreadable(path, reader.errorString());
      return {};
    }
    image = still.value();
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<Picture> imageLayer(const QUrl& url, const MotionLayer& layer, QSize canvas) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
  const QString key = path + u'|' + layer.chromaKeyHex.value_or(QStringLiteral("-"));
  QImage picture;
  if (const std::optional<Picture> cached = imageCache().object(key)) {
    picture = cached->image;
  } else {
    picture = readPicture(path);
    if (picture.isNull()) return std::nullopt;
    if (layer.chromaKeyHex)
      if (const std::optional<QColor> colour = colorFromHex(*layer.chromaKeyHex))
        picture = ChromaKey::apply(picture, *colour);
    imageCache().set(Picture::at(picture), key);
  }
  if (picture.width() <= 0) return std::nullopt;
  const double k = canvas.width() * layer.sizeRel / picture.width();
  if (!(k > 0) || !std::isfinite(k)) return std::nullopt;
  return Picture{picture, QTransform::fromScale(k, k)};
}

}  // namespace MotionRenderer
