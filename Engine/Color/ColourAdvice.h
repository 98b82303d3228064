#pragma once
// Colour and texture reads turned into sentences the agent can act on:
// grading moves with concrete amounts for one colour read, and what a
// frame's texture lacks or overdoes against the reference's. The texture
// of a timeline moment is read off a full-size render on a worker.
//
// Sentences name other tools of the agent ("grade_subject", "match_grade"
// with "matchTexture"); they are written for the model, locale-free.
//
// Thread contract: `suggest` and `textureDelta` are pure, any thread.
// `readTexture` is awaited on the main thread and resumes there; the render
// and the measurement run on ClipColour's worker pool.

#include "Engine/Color/ClipColour.h"
#include "Engine/MeasureRecords/ColorRead.h"
#include "Engine/MeasureRecords/TextureRead.h"
#include "Engine/Model/ProjectState.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace ColourAdvice {

// Grading moves for `read`, in a fixed order (highlights or bright median,
// crushed or clipped blacks, warm or cool cast, green or magenta cast, flat,
// saturated, skin drift, dark skin); never empty: a read with nothing to
// correct gives "Balanced. This clip is ready for a look.". Amounts are the
// values truncated toward zero; every threshold is strict.
QStringList suggest(const ColorRead& read);

// The texture of the edited timeline at `atSeconds`, rendered by `renderer`
// at most 1920 pixels on its longer side; none when the render fails (an
// empty timeline) or the picture cannot be measured.
QCoro::Task<std::optional<TextureRead>> readTexture(ProjectState state, double atSeconds,
                                                    ClipColour::Renderer renderer);

// {"grain": {"mine", "reference"}, "bloom": {...}, "vignette": {...},
//  "notes": [...]}: `frame` against `reference`; the notes are never empty
// ("Texture matches the reference." when nothing differs).
QJsonObject textureDelta(const TextureRead& frame, const TextureRead& reference);

}  // namespace ColourAdvice
