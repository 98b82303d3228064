#pragma once
// Effect stages that grade matching owns on a clip: a residual tone curve,
// hue shifts and texture stages (grain, bloom, vignette). Their ids are
// derived from the clip's id, so a later match finds and replaces what an
// earlier one wrote instead of stacking a second curve, and never touches
// stages the user or other tools added.
//
// The id of tag T on clip C is C's canonical text with its first group
// replaced by "C0107" + T; a tag that is not three hexadecimal digits gives
// C itself. Glow and halation share the bloom tag, so a clip holds at most
// one owned bloom stage.
//
// Thread contract: pure functions of values; any thread.

#include "Engine/Model/ClipEffect.h"
#include "Engine/Model/ProjectState.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace OwnedStages {

inline const QString kCurveTag = QStringLiteral("C0E");
inline const QString kHueTag = QStringLiteral("A5E");
inline const QString kGrainTag = QStringLiteral("6A1");
inline const QString kBloomTag = QStringLiteral("B10");
inline const QString kVignetteTag = QStringLiteral("F16");

QUuid ownedStageID(const QUuid& clip, const QString& tag);
// The owned tone-curve stage: first group "C0107C0E".
QUuid matchedCurveID(const QUuid& clip);
// The tag of an owned stage of `kind`: curves, hue shifts, grain, glow and
// halation (one tag), vignette; none for the other kinds.
std::optional<QString> tagOf(ClipEffect::Kind kind);

// Writes `stage` under `id` onto the first video clip whose id is `clip`:
// in place of a stage with that id (kind, switch, amount, mask and
// settings all replaced), else, for curves and hue shifts, right after the
// clip's primary grade stage (the first unmasked grade stage; position 0
// without one), else at the end of the chain. Locks are not consulted; no
// such clip changes nothing.
void upsertOwnedStage(ProjectState& state, ClipEffect stage, const QUuid& id, const QUuid& clip);

}  // namespace OwnedStages
