#pragma once
// The letters painter: one unwrapped line of text whose characters arrive
// one after another, each rising into place with a cubic ease-out and
// fading in. Each character is drawn from a glyph raster kept in the glyph
// cache (key "glyph|" + the character, the integer font size, colour,
// family or "-", weight, "true"/"false" for italic and the axes text), so
// every letter, frame and layer that needs it shares one. Outline, shadow,
// pill, glow and gradient are not drawn.
//
// Pictures: local coordinates (top-left origin, y down, canvas pixels);
// the line's box rests at the top of a picture f × rise + 4 px taller than
// the line, f being `sizeRel` × the canvas height.
//
// Thread contract: any thread; the glyph cache has its own lock.

#include "Engine/Model/MotionLayer.h"
#include "Engine/MotionRenderer/MotionPicture.h"

#include <QSize>
#include <QString>

#include <optional>

namespace MotionRenderer {

// The timing of a layer's letters: with `delivery` "letters" a stagger of
// 0 or below becomes 0.053 s and a start of exactly 0 becomes
// `deliveryStartSec`.
struct LetterTiming {
  double stagger = 0;
  double start = 0;
  double duration = 0;
  double rise = 0;  // font sizes, at least 0
};
LetterTiming letterTiming(const MotionLayer& layer);

// The progress of the character at index `i` (user-perceived characters,
// spaces counted) at `time`: (time − (i × stagger + start)) / max(duration,
// 0.01), held to 0…1.
double letterProgress(const LetterTiming& timing, int i, double time);

// The glyph cache key of `character` at font size `size`.
QString glyphKey(const MotionLayer& layer, const QString& character, double size);

// The letters at `time`; nothing without text.
std::optional<Picture> lettersLayer(const MotionLayer& layer, QSize canvas, double time);

}  // namespace MotionRenderer
