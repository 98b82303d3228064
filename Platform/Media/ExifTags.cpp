#include "Platform/Media/ExifTags.h"

#include <QFile>

#include <mutex>

// libexiv2 0.27 hands its images out through std::auto_ptr.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace ExifTags {

namespace {

std::optional<QString> tag(const Exiv2::ExifData& exif, const char* key) {
  const auto it = exif.findKey(Exiv2::ExifKey(key));
  if (it == exif.end()) return std::nullopt;
  // ASCII tags carry a terminating NUL and often padding blanks.
  QString value = QString::fromStdString(it->toString());
  while (!value.isEmpty() && (value.back().isSpace() || value.back() == QChar(0))) value.chop(1);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

Camera camera(const QString& path) {
  static std::once_flag setUp;
  std::call_once(setUp, [] {
    Exiv2::XmpParser::initialize();
    Exiv2::enableBMFF(true);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
  Camera out;
  try {
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
    if (!image.get()) return out;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    out.make = tag(exif, "Exif.Image.Make");
    out.model = tag(exif, "Exif.Image.Model");
  } catch (const std::exception&) {
    return {};
  }
  return out;
}

}  // namespace ExifTags
