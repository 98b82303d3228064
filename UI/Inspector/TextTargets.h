#pragma once
// The document side of the text inspector: finding its clips, writing the
// top-level text layers of its targets, and the size and name rules (the
// footage a text clip behind the person covers is
// SubjectFootage::footageUnder). Only top-level layers count: text nested
// in a group's children is never read or written. Pure functions of the
// document passed in.

#include "Engine/Model/ProjectState.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <functional>

namespace TextTargets {

using LayerEdit = std::function<void(MotionLayer&)>;

inline constexpr double kMinSizeRel = 0.01;
inline constexpr double kMaxSizeRel = 0.5;
inline constexpr double kDefaultSizeRel = 0.06;
inline constexpr int kNameLength = 24;  // user-perceived characters

// 1920 on a vertical canvas, 1080 on every other one.
double canvasHeight(const ProjectState& state);

// The motion clip `id` of the document; null when it is gone. The pointer
// lives as long as `state` is not changed.
const MotionClip* find(const ProjectState& state, const QUuid& id);
// The first top-level text layer of `clip`; null when it has none.
const MotionLayer* firstTextLayer(const MotionClip& clip);
// Whether any of `ids` names a motion clip of the document.
bool anyPresent(const ProjectState& state, const QSet<QUuid>& ids);

// Runs `edit` on every top-level text layer of every motion clip in `ids`,
// in document order; ids that name nothing are passed over. Returns the
// number of clips found.
int apply(ProjectState& state, const QSet<QUuid>& ids, const LayerEdit& edit);

// The stored `sizeRel` of a size of `px` canvas pixels: px / height, held to
// 0.01…0.5 (a size that is not a number stores the lower bound).
double sizeRelFor(double px, double canvasHeight);

// The clip name of a committed text: its first 24 user-perceived
// characters, the whole text when it is shorter.
QString nameFor(const QString& text);
// Whether two texts are the same words: equal after canonical composition.
bool sameText(const QString& a, const QString& b);

}  // namespace TextTargets
