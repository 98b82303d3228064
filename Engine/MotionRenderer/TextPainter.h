#pragma once
// The text layer painter: a laid-out text (TextLayout) drawn into a
// transparent picture exactly as large as the text plus its effect
// margins, with its background pill, glow, outline, drop shadow and an
// optional two-colour gradient fill; cached in the renderer's text cache
// under a key of every styling field, so that an unchanged text is drawn
// once and reused by every frame, copy and clip. Time enters the key only
// through the active karaoke word.
//
// Pictures are in the painters' local coordinates (top-left origin, y
// down, canvas pixels) with the text block at `rect` of textCanvas().
//
// Effects as the layout gives them: the drop shadow and the glow are
// Gaussian blurs of the ink with a standard deviation of half their blur
// radius (so that the margin of twice the radius holds them); the glow is
// drawn twice, which doubles its density; outlines are stroked centred on
// the glyph outlines with round joins.
//
// Thread contract: any thread; bitmaps are private to a call, the caches
// have their own locks. Two threads that miss the same key both draw it and
// the later store wins.

#include "Engine/MotionRenderer/MotionPainters.h"
#include "Engine/MotionRenderer/TextLayout.h"

#include <QImage>
#include <QPainter>
#include <QSize>

#include <functional>
#include <optional>

namespace MotionRenderer {

// The karaoke word active at `time`: with `karaoke` on and words present,
// the last word (in order) with start ≤ time < end; else nothing.
std::optional<int> activeKaraokeWord(const MotionLayer& layer, double time);

// The text cache key: 24 texts joined with "|" (text, canvas size, sizes,
// colours and every styling field at fixed precision, "-" for an absent
// optional, the axes text, the karaoke word or "-"), and, while a karaoke
// word is active, its highlight colour or "-" as a 25th.
QString textKey(const MotionLayer& layer, QSize canvas, std::optional<int> word);

// The axes text of a key: tags in ascending order, each "tag=value" with
// the value as an integer (fraction dropped; a value beyond the integer
// range is held at its end, and one that is not a number is written
// "nan"), joined with ","; empty without axes.
QString axesText(const std::optional<QMap<QString, double>>& axes);

// The integer text of `v` for keys, fraction dropped, held to the integer
// range, "nan" for a value that is not a number.
QString integerText(double v);

// How large the text's bitmap is and where its text block lies in it:
// margin m = ceil(pill padding + the larger of the glow's and the shadow's
// reach) + 2 on every side of the block's (ceil(w) + 2) × (ceil(h) + 2).
struct TextCanvas {
  QSizeF size;
  QRectF rect;
};
TextCanvas textCanvas(const MotionLayer& layer, const LaidOutText& laid, double px);

// The text layer at `time`, from the cache or drawn and cached; nothing
// when it has no text or the layout or the bitmap fails.
std::optional<Picture> textLayer(const MotionLayer& layer, QSize canvas, double time);

// A transparent bitmap of ceil(size) pixels with `draw` run on an
// antialiasing painter over it; a null image when it cannot be made (an
// empty size, or beyond 32767 pixels a side or 2^27 pixels).
QImage renderBitmap(QSizeF size, const std::function<void(QPainter&)>& draw);

// Draws `laid` with its top-left at `origin`: its fill (the karaoke word in
// its colour, or everything in `fill` when given), then its outline when
// `withStroke`.
void drawInk(QPainter& painter, const LaidOutText& laid, QPointF origin,
             const std::optional<QColor>& fill = std::nullopt, bool withStroke = true);

// Texts drawn into the text cache since the process started (diagnostics
// and tests).
qint64 textRasterCount();

// Fills the text, units and letters slots of `painters`, leaving the
// others as they are.
void installTextPainters(Painters& painters);

// After new font files were registered for the process: empties the text
// and glyph caches, so that text drawn in a fallback family is drawn again.
void fontsRegistered();

}  // namespace MotionRenderer
