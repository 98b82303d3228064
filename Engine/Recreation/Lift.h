#pragma once
// Lifting a picture out of one reference frame: the box tightened onto the
// ink inside it, the crop, the decision whether the background is flat
// enough to knock out, the knock-out itself, the PNG bytes, and the rules
// that name the file and place the picture on a canvas.
//
// Knock-out: every pixel gets the opacity a = (d − 28) ÷ 52 held within
// 0…1, d its RGB distance from the background colour; a pixel is
// background-like when a < 1 (d < 80). Only background-like pixels joined to
// the picture's border through background-like pixels (four-neighbour fill,
// seeded from every background-like border pixel) change: within 28 of the
// background they vanish, up to 80 they fade in proportion. Background-
// coloured islands enclosed by the picture stay as they are. The fill keeps
// an explicit stack, so a frame-sized background costs no call depth.
//
// Boxes are frame fractions, x and y the top-left corner, y down.
//
// Failures are QorError::captureFailed with the reasons "crop failed" and
// "PNG encoding failed".
//
// Thread contract: pure functions over values; any thread, concurrently.
// cut() and png() do the heavy work: run them on a worker.

#include "QorPixels/Records.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QUuid>

#include <optional>

namespace Lift {

// Frames are lifted from at most this many pixels on their longer side.
inline constexpr int kMaxFrameSide = 1920;
// The margin around the asked box in which ink is looked for (frame fractions).
inline constexpr double kTightenPad = 0.015;
// The foreground mask the box is tightened on.
inline constexpr double kForegroundFactor = 0.33;
// The picture name when none is given.
inline const QString kDefaultName = QStringLiteral("Lifted");

// `image` drawn into an 8-bit premultiplied RGBA picture
// (Format_RGBA8888_Premultiplied) with the border-connected background
// knocked out: a reached pixel's alpha becomes ⌊a × 255⌋ and each colour
// byte ⌊min(v × a, 255)⌋ (v the premultiplied byte); a == 0 clears all four
// bytes. Distances are measured on the premultiplied bytes. A null image
// gives a null image.
QImage knockOut(const QImage& image, QorPixels::RGB background);

// The file-name base of a picture name: every character but ASCII letters,
// digits, space, "_" and "-" removed, then blanks trimmed at both ends;
// "lifted" when nothing is left.
QString fileBase(const QString& pictureName);
// "<fileBase>-<the first 6 hex digits of `id`, upper case>.png".
QString fileName(const QString& pictureName, const QUuid& id);
// The first letter of every blank-separated word upper case, the rest lower
// case ("blue STAR badge" -> "Blue Star Badge").
QString titleCased(const QString& description);

// An image layer for a motion document: the box's centre and its width, in
// canvas fractions, each rounded to 3 decimals (halves away from zero).
struct Layer {
  double x = 0;
  double y = 0;
  double sizeRel = 0;
  bool operator==(const Layer&) const = default;
};
Layer layerOf(const QorPixels::Box& box);

// The same box on a canvas of `canvas` pixels: left, top and width, each cut
// toward zero to a whole pixel.
struct WebPlacement {
  qint64 left = 0;
  qint64 top = 0;
  qint64 width = 0;
  bool operator==(const WebPlacement&) const = default;
};
WebPlacement webPlacementOf(const QorPixels::Box& box, QSize canvas);
// <img src="qor-asset://<id>" style="position:absolute;left:Lpx;top:Tpx;width:Wpx">
QString webElement(const QString& assetId, const WebPlacement& placement);

// The crop of `box` in a frame of `frame` pixels: left ⌊x·W⌋, top ⌊y·H⌋,
// width ⌈w·W⌉, height ⌈h·H⌉, intersected with the frame; nothing when
// nothing is left (or a value is not finite).
std::optional<QRect> cropRect(const QorPixels::Box& box, QSize frame);

// What one frame gives: the picture to save, the box that was cropped
// (after tightening, not rounded further) and the transparency decision.
struct Cutout {
  QImage picture;
  QorPixels::Box box;
  bool transparent = false;
};

// Cuts `box` out of `frame`: the box tightened onto the frame's foreground
// inside it (kept as given when the tightening finds nothing), cropped,
// and, when `transparent` is yes or, undecided, the frame is no photograph
// (fewer than 31 quantised colours cover 90 % of it), the frame's
// background knocked out. A frame under 8 × 8 pixels is cropped as it is
// and never knocked out. Throws QorError ("crop failed").
Cutout cut(const QImage& frame, const QorPixels::Box& box, std::optional<bool> transparent);

// The picture as PNG bytes. Throws QorError ("PNG encoding failed").
QByteArray png(const QImage& picture);

}  // namespace Lift
