#include "Platform/Media/PictureHeader.h"

#include <QImageReader>

namespace PictureHeader {

namespace {

std::optional<Header> headerOf(QImageReader& reader) {
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format();
  if (format != "png" && format != "jpeg" && format != "gif" && format != "bmp")
    return std::nullopt;
  const QSize size = reader.size();  // the header's, nothing decoded
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  return Header{format, size};
}

}  // namespace

std::optional<Header> read(QIODevice* device) {
  QImageReader reader(device);
  return headerOf(reader);
}

MediaError tooLarge(const QString& name, QSize size) {
  return {MediaErrorKind::NotMedia,
          QStringLiteral("\"%1\" is %2 \u00d7 %3 pixels; pictures up to %4 megapixels can be used.")
              .arg(name)
              .arg(size.width())
              .arg(size.height())
              .arg(kMaxPixels / 1'000'000)};
}

}  // namespace PictureHeader
