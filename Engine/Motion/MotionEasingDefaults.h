#pragma once
// The house easing of agent-written motion documents: a ramp without an
// "easing" key that brings something in gets "expoOut" (hard deceleration),
// one that takes something away gets "expoIn". Runs on the raw JSON, after
// design tokens are resolved and before the document is decoded; documents
// edited by a person and stored templates do not pass through here.
//
// Pure edits of the given JSON value; safe on any thread.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace MotionDefaults {

// Fills the missing easings of every layer's ramps, children included, in
// place. Ramps are judged against "durationSeconds" (4 when it is not a
// number); children of a group against its "childDurationSec" when that is
// a number. When "layers" is missing or holds anything but objects, the
// document is left exactly as it was. The camera and controls are not
// visited; an "easing" key already present (null too) is kept.
void applyAgentEasing(QJsonObject& document);

// One layer object and its children, ramps judged against `duration`
// seconds. Arrays that hold anything but objects are left untouched.
void walk(QJsonObject& layer, double duration);

// The easing an unwritten ramp gets: "expoIn" for a visibility ramp falling
// to 0.05 or below, a blur growing (or holding), or any other property
// starting in the last 40 % of `duration`; "expoOut" otherwise; nullopt for
// a looping ramp.
std::optional<QString> easing(const QJsonObject& animation, double duration);

}  // namespace MotionDefaults
