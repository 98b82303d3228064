#pragma once
// Draws a clip's effect stack onto one frame. Entries run in list order,
// each on the output of the one before, so the stack behaves like a chain
// of colour nodes; an entry that changes nothing (ClipEffect::isNoOp) is
// skipped. A masked entry is drawn through its matte (EffectMatte.h): a
// subject mask without a subject matte skips the entry, a shape or colour
// range whose matte can't be made lets it apply to the whole frame; a blur
// through a matte blurs only what lies under the matte. The entry's amount
// then mixes its result over its input (100 and above: no mix). A masked
// entry changes only the box of its matte's non-zero pixels, and a masked
// blur works on that box and the blur's reach around it alone; the
// planes of one entry run side by side on the stack's own pool
// (EffectPool.h).
//
// Thread contract: any thread, many at once (compositor lanes and the
// preview). Reads only its arguments and the process-wide caches of the
// grade, the colour key and the effect tables, each with its own lock.

#include "Engine/Model/ClipEffect.h"
#include "Platform/Image/FloatImage.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace ClipEffectRenderer {

// Draws `effects` onto `image` in place. `frameTime` is the timeline time
// in seconds (grain reads it); `subjectMask` the frame's subject matte and
// `personMatte` the person matte for skin protection, each a grey plane of
// the image's size (1 = subject) or null.
void apply(const QList<ClipEffect>& effects, Pixels::FloatImage& image, double frameTime,
           const std::vector<float>* subjectMask = nullptr,
           const std::vector<float>* personMatte = nullptr);

// While set, every stack draws through the straightforward stages (whole
// planes, copies, the general warp) that the faster ones match: tests and
// benchmarks compare the two. Process-wide; off by default.
void setPlainStages(bool plain);

// Red, green and blue in 0...1 of a "#RRGGBB" text (colorFromHex's rules).
std::optional<std::array<double, 3>> rgb(const QString& hex);

}  // namespace ClipEffectRenderer
