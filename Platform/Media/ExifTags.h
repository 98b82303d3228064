#pragma once
// The camera named in a still picture's EXIF block (JPEG, TIFF, PNG, WebP,
// HEIC and the raw formats libexiv2 reads), read without decoding the
// picture. The library's headers stay inside this file's body.
//
// Thread contract: any thread; each call opens its own reader.

#include <QString>

#include <optional>

namespace ExifTags {

struct Camera {
  std::optional<QString> make;   // Exif.Image.Make, as stored (trailing blanks cut)
  std::optional<QString> model;  // Exif.Image.Model
  bool operator==(const Camera&) const = default;
};

// Nothing in either field when the file has no EXIF block, lacks the tag,
// stores it empty, or cannot be read at all.
Camera camera(const QString& path);

}  // namespace ExifTags
