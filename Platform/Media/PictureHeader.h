#pragma once
// What a still picture's header says, read without decoding the picture, so
// that a small file claiming a huge picture costs nothing: FormatContext
// refuses a picture over kMaxPixels before any decoder sees it, and
// StillFrame decodes a large JPEG reduced when only a small picture is asked.
//
// Headers are read with QImageReader for PNG, JPEG, GIF and BMP; other files
// (movies, sounds, pictures of other formats) give nothing here, and the
// decoders' own pixel limit (the same kMaxPixels) stands behind them.
// Thread-safe (each call opens its own reader).

#include "Platform/Media/MediaResult.h"

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <QString>

#include <optional>

namespace PictureHeader {

// The most pixels a picture may have: 200 megapixels, more than the largest
// phone and camera stills (a 16,320 × 12,240 photo is 199.8).
inline constexpr qint64 kMaxPixels = 200'000'000;

struct Header {
  QByteArray format;  // "png", "jpeg", "gif", "bmp"
  QSize size;         // as stored, before any EXIF turn
};

// The header of the still picture in `device` (read from its current
// position; the caller opened and checked the file), when its content is one
// of the formats above and its header gives a size.
std::optional<Header> read(QIODevice* device);

// The refusal of a picture over kMaxPixels, named `name` in its message:
// NotMedia, "\"<name>\" is 16000 × 16000 pixels; pictures up to 200
// megapixels can be used."
MediaError tooLarge(const QString& name, QSize size);

}  // namespace PictureHeader
