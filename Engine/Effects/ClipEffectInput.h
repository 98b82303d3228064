#pragma once
// Loose key-value input, as the agent's effect tools decode it, turned into
// clip effects: a new entry of a kind, or changes to an existing one. The
// input is forgiving: numbers out of range are clamped to the nearest
// allowed value, values of the wrong type count as absent (text is never a
// number; true reads as 1), and nothing is an error. The one feedback is
// `complaint`, the sentence that says why an entry would change nothing.
//
// Thread contract: no shared state; any thread (the tools call it on the
// main thread inside a document edit).

#include "Engine/Model/ClipEffect.h"
#include "Engine/Model/SubjectMaskMode.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

namespace ClipEffectInput {

// Reads a "subjectMode" argument (any value; undefined when absent) into a
// matte mode, or none. An empty reader gives none.
using SubjectModeReader = std::function<std::optional<SubjectMaskMode>(const QJsonValue& value)>;

// A new entry of `kind` (fresh id, enabled, amount 100, no mask) with the
// input applied: grade, grain, glow, halation, chroma and vignette entries
// always carry their settings record; curves, hue shifts and blur only when
// their key was given.
ClipEffect buildEffect(ClipEffect::Kind kind, const QJsonObject& input,
                       const SubjectModeReader& subjectMode = {});

// The input applied to `effect` in place: "amount", the kind's own keys,
// then the mask keys ("maskKind" creates, re-kinds or with "" removes the
// mask; without it only an existing mask's placement, feather, inversion
// and colour key change).
void applyEffectInput(const QJsonObject& input, ClipEffect& effect,
                      const SubjectModeReader& subjectMode = {});

// Why the entry would change nothing, in one sentence the tool hands back;
// none when it has what it needs.
std::optional<QString> complaint(const ClipEffect& effect);

}  // namespace ClipEffectInput
