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

// Whether the first bytes can start one of the four formats (their
// signatures; the readers' own checks look for these): anything else is
// left without asking every image plugin in turn, a movie above all.
bool mayBeHeader(QIODevice* device) {
  const QByteArray head = device->peek(8);
  return head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8") ||
         head.startsWith("GIF8") || head.startsWith("BM");
}

}  // namespace

std::optional<Header> read(QIODevice* device) {
  if (!device || !mayBeHeader(device)) return std::nullopt;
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
