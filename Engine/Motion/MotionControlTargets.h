#pragma once
// How a designer knob writes into a motion document: one named field of one
// layer (`setValue`), a layer anywhere in the tree (`write`), or all of a
// control's targets (`apply`). The vocabulary of targetable names is
// MotionLayer::controlNumberFields(), controlStringFields() and
// MotionSpec::controlSpecFields(); any other name changes nothing.
//
// Edits in place on the value they are given; callers run them inside their
// own document edits. An address that leaves the tree changes nothing and is
// not an error.

#include "Engine/Model/MotionSpec.h"

#include <QList>
#include <QString>

#include <optional>

namespace MotionControlTargets {

// Writes one field of `layer`. A number field uses only `number` (absent:
// no change) and is kept in range: the opacities 0…1, blur >= 0,
// perspective >= 0.2, unitDurSec >= 0.02, widthRel/heightRel/unitStaggerSec
// >= 0, cornerRadiusRel 0…0.5, repeatCount truncated and >= 1,
// motionBlurSamples truncated (a count that is not finite or does not fit an
// int is ignored). "trim" is accepted and changes nothing.
// A string field uses only `string`: colorHex, fontWeight, alignment, anchor,
// blend and text take any given string (the empty one too) and are never
// cleared; the optional ones are cleared by an absent or empty string or
// "none" in any letter case.
void setValue(MotionLayer& layer, const QString& field, std::optional<double> number,
              std::optional<QString> string);

// `setValue` on the layer at `path` in `layers` (first index into `layers`,
// then into children). An empty path, a negative index or one past the end,
// or a layer without children on the way: nothing changes.
void write(QList<MotionLayer>& layers, const QList<int>& path, const QString& field,
           std::optional<double> number, std::optional<QString> string);

// Writes the control's current values into each target in order: a
// non-empty `path` wins, else `layerIndex`; with neither the target is a
// document field ("durationSeconds" at least 0.2, "background").
void apply(MotionSpec& spec, const MotionControl& control);

}  // namespace MotionControlTargets
