#include "Platform/Media/HeifStill.h"

#include "Platform/Media/LocalFile.h"
#include "Platform/Media/PictureHeader.h"

#include <QFileInfo>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace {

struct ContextFree {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderFree {
  void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleFree>;
using Image = std::unique_ptr<heif_image, ImageFree>;
using Encoder = std::unique_ptr<heif_encoder, EncoderFree>;

struct OptionsFree {
  void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

// The decoded primary image as 8-bit RGBA, turned and mirrored as the file
// asks unless `upright` is false. A picture over PictureHeader::kMaxPixels
// is refused before it is decoded. Errors: NotMedia (too large, or the file
// does not read or decode as HEIF).
MediaResult<Image> decodePrimary(const OpenLocalFile& opened, bool upright) {
  const QString& name = opened.file().name;
  Context ctx(heif_context_alloc());
  if (!ctx) return mediaError(MediaErrorKind::NotMedia, name);
  const QByteArray local = QFile::encodeName(opened.openedPath());
  if (heif_context_read_from_file(ctx.get(), local.constData(), nullptr).code != heif_error_Ok)
    return mediaError(MediaErrorKind::NotMedia, name);
  heif_image_handle* raw = nullptr;
  if (heif_context_get_primary_image_handle(ctx.get(), &raw).code != heif_error_Ok)
    return mediaError(MediaErrorKind::NotMedia, name);
  Handle handle(raw);
  const QSize stored(heif_image_handle_get_width(handle.get()),
                     heif_image_handle_get_height(handle.get()));
  if (qint64(stored.width()) * stored.height() > PictureHeader::kMaxPixels)
    return PictureHeader::tooLarge(name, stored);
  std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
  if (!options) return mediaError(MediaErrorKind::NotMedia, name);
  options->ignore_transformations = upright ? 0 : 1;
  heif_image* image = nullptr;
  if (heif_decode_image(handle.get(), &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                        options.get())
          .code != heif_error_Ok)
    return mediaError(MediaErrorKind::NotMedia, name);
  return Image(image);
}

}  // namespace

namespace HeifStill {

bool handles(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == QLatin1String("heic") || suffix == QLatin1String("heif");
}

MediaResult<MediaInfo> probe(const QString& path) {
  const auto opened = openLocalFile(path);
  if (!opened) return opened.error();
  const LocalFile& file = opened.value().file();
  const auto image = decodePrimary(opened.value(), true);
  if (!image) return image.error();
  const int width = heif_image_get_primary_width(image.value().get());
  const int height = heif_image_get_primary_height(image.value().get());
  if (width <= 0 || height <= 0) return mediaError(MediaErrorKind::NotMedia, file.name);
  MediaInfo info;
  info.path = file.path;
  info.fileSize = file.size;
  info.fileCreationDate = file.birthTime;
  info.isImage = true;
  info.naturalSize = QSize(width, height);
  info.size = info.naturalSize;
  return info;
}

MediaResult<QImage> picture(const QString& path, bool upright) {
  const auto opened = openLocalFile(path);
  if (!opened) return opened.error();
  const QString& name = opened.value().file().name;
  const auto image = decodePrimary(opened.value(), upright);
  if (!image) return image.error();
  heif_image* decoded = image.value().get();
  const int width = heif_image_get_primary_width(decoded);
  const int height = heif_image_get_primary_height(decoded);
  int stride = 0;
  const uint8_t* data = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  if (!data || width <= 0 || height <= 0) return mediaError(MediaErrorKind::NotMedia, name);
  QImage out(width, height, QImage::Format_RGBA8888);
  if (out.isNull()) return mediaError(MediaErrorKind::NotMedia, name);
  for (int y = 0; y < height; ++y)
    std::memcpy(out.scanLine(y), data + qsizetype(y) * stride, size_t(width) * 4);
  return out;
}

QImage read(const QString& path) {
  auto image = picture(path, true);
  return image ? image.take() : QImage();
}

bool write(const QImage& source, const QString& path, int quality) {
  if (source.isNull()) return false;
  const QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
  Context ctx(heif_context_alloc());
  heif_encoder* rawEncoder = nullptr;
  if (heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder).code !=
      heif_error_Ok)
    return false;
  Encoder encoder(rawEncoder);
  heif_encoder_set_lossy_quality(encoder.get(), quality);
  heif_image* rawImage = nullptr;
  if (heif_image_create(rgba.width(), rgba.height(), heif_colorspace_RGB,
                        heif_chroma_interleaved_RGBA, &rawImage)
          .code != heif_error_Ok)
    return false;
  Image image(rawImage);
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, rgba.width(), rgba.height(), 8)
          .code != heif_error_Ok)
    return false;
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  for (int y = 0; y < rgba.height(); ++y)
    std::memcpy(plane + qsizetype(y) * stride, rgba.constScanLine(y), size_t(rgba.width()) * 4);
  if (heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, nullptr).code !=
      heif_error_Ok)
    return false;
  const QByteArray local = QFile::encodeName(path);
  return heif_context_write_to_file(ctx.get(), local.constData()).code == heif_error_Ok;
}

}  // namespace HeifStill
