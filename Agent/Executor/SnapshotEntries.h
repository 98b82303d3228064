#pragma once
// The per-item entries of the project snapshot (see ProjectSnapshot.h for the
// conventions): one function per record kind, each a pure function of the
// record and what it needs of the document.

#include "Agent/Executor/ProjectSnapshot.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

namespace SnapshotEntries {

// Each of the eight adjustments that is not 0, "lutName" and "lutMix" when a
// LUT is named, "skinProtect" when above 0, and a wheel summary per wheel
// that is reported; a neutral grade gives {}.
QJsonObject gradeSummary(const GradeSettings& grade);

// {"toward": "#RRGGBB", "amount"} for a wheel whose largest magnitude m is at
// least 0.5: each component v maps to trunc((v / m × 0.5 + 0.5) × 255) and
// the amount is m to one decimal. (10, -5, 0) gives #FF3F7F, 10.0.
std::optional<QJsonObject> wheel(const ColorWheels::Wheel& values);

QJsonObject videoClip(const VideoClip& clip);
QJsonObject effect(const ClipEffect& effect, qsizetype index);
QJsonObject mask(const EffectMask& mask);
QJsonObject audioClip(const AudioClip& clip);
QJsonObject asset(const MediaAsset& asset);

// `textStyle` and `measure` apply to the clip's first top-level text layer:
// the style entry is written only with `textStyle`, its rendered
// measurements only with `measure` and a layout that succeeds.
QJsonObject motionClip(const MotionClip& clip, CanvasRatio ratio, bool textStyle, bool measure,
                       const SnapshotSources& sources);

QJsonObject look(const SnapshotLook& look);
QJsonObject offlineMedia(const ProjectState& state, const SnapshotOfflineMedia& offline);

}  // namespace SnapshotEntries
