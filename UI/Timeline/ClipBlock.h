#pragma once
// The clip blocks of the timeline lanes, as painted items: what each block
// shows follows from its inputs alone (ClipBlock::Inputs), and the numbers
// below give its geometry in points.
//
// A video block is W = max(w0 − 1.5 when w0 > 8, else w0; 3) wide, where
// w0 = timeline length × pps (the 1.5-point trim leaves a hairline between
// abutting clips), and 44 × trackScale − 4 high, 2 points below its lane's
// top. Its corner radius is 1 below 10 points of width, else 2. It shows a
// colour strip when W > 6, badges when W > 46, its name when W > 90 (an
// offline clip its missing-media label from W > 60), a waveform only when
// unmuted and taller than 30 points.

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineMetrics.h"
#include "Engine/Model/VideoClip.h"

#include "Engine/Model/GainPoint.h"

#include <QPainterPath>
#include <QString>

#include <optional>

namespace ClipBlock {

inline constexpr qreal kGap = 1.5;  // trimmed off blocks wider than kGapFrom
inline constexpr qreal kGapFrom = 8;
inline constexpr qreal kMinWidth = 3;
inline constexpr qreal kInset = 2;            // block top below its lane's top
inline constexpr qreal kHeightLoss = 4;       // lane height − block height
inline constexpr qreal kStripMinWidth = 6;    // colour strip from above this
inline constexpr qreal kBadgesMinWidth = 46;  // badges from above this
inline constexpr qreal kNameMinWidth = 90;    // name from above this
inline constexpr qreal kOfflineNameMinWidth = 60;
inline constexpr qreal kCompactBelow = 200;  // offline label compact below this
inline constexpr qreal kWaveformMinHeight = 30;
// Motion blocks: scene marks (two or more scenes) above 60 points, else the
// name above 40; a scene mark names its scene above 28 points.
inline constexpr qreal kSceneMarksMinWidth = 60;
// Audio blocks: the mute icon and link mark above 40 points, the name above 80.
inline constexpr qreal kAudioIconsMinWidth = 40;
inline constexpr qreal kAudioNameMinWidth = 80;
inline constexpr qreal kMotionNameMinWidth = 40;
inline constexpr qreal kSceneNameMinWidth = 28;
inline constexpr int kNameLimit = 22;
inline constexpr double kDriftShown = 1.0 / 30;  // drifts within one frame at 30 fps hide
inline constexpr qreal kLockedOpacity = 0.45;
inline constexpr qreal kGhostOpacity = 0.85;

qreal width(double timelineLength, qreal pps);
qreal cornerRadius(qreal width);
qreal height(qreal laneHeight);
qreal waveformHeight(qreal blockHeight);  // min(0.3 h, 12)

// The name a block shows: up to 22 characters whole, longer ones cut to 21
// and "…".
QString displayName(const QString& name);
// "%.3g×" of a speed other than 1; none at speed 1.
std::optional<QString> speedBadge(double speed);
// "%+.2fs" of −drift when |drift| > 1/30 s; none otherwise.
std::optional<QString> driftText(std::optional<double> drift);

// The gain envelope of an audio block of `size`, in its own coordinates:
// from the left edge at the first point's level through every point (by
// time, t / max(duration, 0.01) of the width, clamped to the edges) to the
// right edge at the last point's level. Level L lies at
// 0.05 h + (1 − min(L, 1.5) / 1.5) × 0.9 h.
QPainterPath gainEnvelope(const QSizeF& size, const QList<GainPoint>& gain, double duration);

// What a block is drawn from. Two blocks with equal inputs draw the same;
// the shared store and editor state are not part of them.
struct Inputs {
  VideoClip clip;
  TimelineMetrics metrics;
  EditorUIState::Tool tool = EditorUIState::Tool::select;
  bool isSelected = false;
  bool isLocked = false;
  std::optional<double> linkDrift;  // none for an unlinked clip; 0 differs from none
  bool isOffline = false;
  int reconnectEpoch = 0;
  bool operator==(const Inputs&) const = default;
};

}  // namespace ClipBlock
