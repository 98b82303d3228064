#pragma once
// Draws one legacy text overlay onto a transparent canvas-sized picture for
// the frame composer, and keeps the pictures in a small process-wide cache
// keyed by what the drawing depends on.
//
// Thread contract: callable from any thread. One lock serialises lookup,
// drawing and storing, so one text is never drawn twice at once.

#include "Engine/Model/TextOverlay.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace TextRasterizer {

// content|fontSize|colorHex|x|y|WIDTHxHEIGHT, every number in the shortest
// form that reads back as the same double, always with a fraction
// (1920 → "1920.0", a half → "0.5").
QString key(const TextOverlay& text, QSize canvas);

// The text drawn on a transparent W × H picture (premultiplied ARGB32),
// centred on (x × W, y × H) with y downward: semibold system font of
// `fontSize` pixels, the overlay's colour (white when it does not read), a
// soft black shadow below. Null when the picture cannot be made. The
// cache is emptied whenever it holds more than 64 pictures before a store.
QImage image(const TextOverlay& text, QSize canvas);

// image() and the rectangle of it that can hold drawing (the text and its
// shadow, clipped to the canvas); outside it every pixel is transparent.
struct Drawn {
  QImage image;
  QRect bounds;
};
Drawn drawn(const TextOverlay& text, QSize canvas);

// How many pictures the cache holds now (for tests and diagnostics).
int cachedCount();
void clearCache();

}  // namespace TextRasterizer
