#pragma once
// HEIC/HEIF stills through libheif (FFmpeg 5.1 has no HEIF demuxer). Only the
// primary image of a file counts, as a photo viewer shows it: its size is the
// upright one, after the file's own rotation and mirroring.
//
// Thread-safe: each call works on its own decoder context.

#include "Platform/Media/MediaProbe.h"

#include <QImage>
#include <QString>

namespace HeifStill {

// True for the extensions read here ("heic", "heif"), in any case.
bool handles(const QString& path);

// What the library records about a HEIF still: isImage, upright size,
// file size and birth time. The primary image is decoded once, so a file
// that does not decode, or is over PictureHeader::kMaxPixels, is NotMedia.
// Same file errors as MediaProbe::probe.
MediaResult<MediaInfo> probe(const QString& path);

// The primary image as 8-bit RGBA (straight alpha), upright unless
// `upright` is false (then as stored, the file's turn and mirroring not
// applied). A picture over PictureHeader::kMaxPixels is refused before it
// is decoded. Errors: those of opening a file, NotMedia.
MediaResult<QImage> picture(const QString& path, bool upright = true);

// picture(), upright; a null image when it does not decode.
QImage read(const QString& path);

// Writes `image` as a HEIC file (HEVC at the given quality, 0–100); false
// when no HEVC encoder is present or the write fails. For fixtures and tools.
bool write(const QImage& image, const QString& path, int quality = 80);

}  // namespace HeifStill
