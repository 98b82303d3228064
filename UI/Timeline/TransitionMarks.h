#pragma once
// The marks a video lane draws over its blocks, rebuilt from the document:
//
// - One per transition of the lane's track, centred on its cut: an 18 × 18
//   accent chip with a bow-tie glyph and, once the dissolve is wider than
//   26 points (w = duration × pps), a translucent band w wide and
//   44 × trackScale − 4 high, drawn at opacity c = (w − 26) / 26 within
//   0 … 1. The chip takes clicks (options popover) and secondary clicks (its
//   menu) on the chip grown by 4 points; the band takes none.
// - One spark chip per generated bridge clip (its media under the
//   generated-video folder), at the clip's middle, 22 × trackScale down the
//   lane. Not a button.
//
// Geometry in lane coordinates (x = seconds × pps, y from the top of the
// highest video lane). Main thread only.

#include "Engine/EditorState/TimelineMetrics.h"
#include "Engine/Model/ProjectState.h"
#include "UI/Timeline/LaneItems.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class ProjectStore;
class QPainter;

namespace TransitionMarks {

inline constexpr qreal kChip = 18;
inline constexpr qreal kChipRadius = 5;
inline constexpr qreal kChipHitGrow = 4;
inline constexpr qreal kHoverScale = 1.12;
inline constexpr qreal kBandFrom = 26;  // points of dissolve before the band shows
inline constexpr qreal kBandInset = 4;  // lane content height − band height
inline constexpr QSizeF kBowtie{10, 7};
inline constexpr QSizeF kSpark{10, 10};
inline const QString kBridgeFolder = QStringLiteral("/qor-video/video/gen-vid-");

// The dissolve lengths the menu and the options panel offer, in order.
inline constexpr double kChoices[] = {0.25, 0.5, 1, 2};
// "%.2gs": 0.25s, 0.5s, 1s, 2s.
QString lengthTitle(double seconds);
// "cross-dissolve · %.2gs".
QString tooltip(double seconds);

struct Mark {
  QUuid id;
  QRectF frame;       // w × h when the band shows, else 18 wide
  QRectF band;        // empty when there is none
  qreal bandOpacity;  // c
  QRectF chip;
  QRectF chipHit;
};

Mark mark(const Transition& t, const TimelineMetrics& m);
bool isBridge(const VideoClip& clip);
QRectF bridgeChip(const VideoClip& clip, const TimelineMetrics& m);
// The outline of a bow tie lying on its side: corner to opposite corner
// twice, closed.
QPainterPath bowtie(const QRectF& rect);

// The transitions' marks of every video lane, in document order.
QList<Mark> marks(const ProjectState& state, const TimelineMetrics& m);

// The marks, each chip drawn `hover(id)` of the way (0…1) to its hover
// look, and the bridge chips of the built blocks `built`.
void paint(QPainter& p, const ProjectState& state, const TimelineMetrics& m,
           const std::function<double(const QUuid&)>& hover,
           const QList<LaneItemIndex::Item>& built);

// Sets the length of transition `id`: one undo step, also when the
// transition is gone (then nothing changes). No bound is applied.
void setDuration(ProjectStore& store, const QUuid& id, double seconds);
// The length of transition `id` in the document, or `fallback` when gone.
double currentLength(const ProjectState& state, const QUuid& id, double fallback);

}  // namespace TransitionMarks
