#pragma once
// The painter of image layers: a picture file of the project library,
// turned as the file says, keyed when the layer names a `chromaKeyHex`,
// scaled so that its width is `sizeRel` × the canvas width (its box at
// (0, 0)).
//
// Pictures are read with QImageReader (camera orientation applied); a
// format Qt cannot read goes through the still-frame reader of the media
// layer. The full-resolution picture, keyed if asked, is kept in
// imageCache() under the file's path, "|" and `chromaKeyHex` (or "-"), so
// a file is decoded and keyed once per key colour and every later frame
// only scales it. A `chromaKeyHex` that does not parse leaves the picture
// unkeyed (cached under its own key text).
//
// A file that cannot be read draws nothing and is logged once per path for
// the process, never per frame.
//
// Thread contract: any thread; the caches and the set of logged paths have
// their own locks.

#include "Engine/MotionRenderer/MotionPainters.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

namespace MotionRenderer {

std::optional<Picture> imageLayer(const QUrl& url, const MotionLayer& layer, QSize canvas);

// The picture file at `path` as premultiplied ARGB32, turned as the file
// says; a null image when it cannot be read.
QImage readPicture(const QString& path);

}  // namespace MotionRenderer
