#pragma once
// The handles laid over a video or audio clip block, and the fade ramps
// drawn on it. Geometry in the block's coordinates of the timeline lanes
// (points); painting with the block's own painter.
//
// Trim handles: two strips 8 points wide, flush with the block's two ends,
// as tall as the block, each with a centred grip (a capsule 2.5 × 13 points
// on video, 2.5 × 9 on audio; accent after a ripple or roll, white at 0.75
// after a regular trim). They exist with the select tool on an unlocked
// block that is selected or under the pointer.
//
// Fade handles: a 6-point dot per end in a row 12 points high along the
// bottom of a video block (10 along the top of an audio block), moved
// inwards by the fade's length so that it sits at the inner end of its
// ramp; its hit area is the dot grown by 5 points on every side. They exist
// with the select tool on a selected, unmuted block wider than 56 points.
// A fade's length stays within 0 … 0.9 × the clip's timeline length.
//
// Ramps: a straight line from the block's bottom corner (1 point up) to the
// fade's inner end, rising min(0.3 h, 12) on video and 0.7 h on audio.

#include "Engine/Edit/EditorOps.h"
#include "Engine/EditorState/EditorUIState.h"
#include "UI/Timeline/ClipTrim.h"

#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace ClipHandles {

inline constexpr qreal kTrimWidth = ClipTrim::kHandleWidth;
inline constexpr qreal kGripWidth = 2.5;
inline constexpr qreal kVideoGripHeight = 13;
inline constexpr qreal kAudioGripHeight = 9;
inline constexpr qreal kFadeDot = 6;
inline constexpr qreal kFadeHitGrow = 5;
inline constexpr qreal kVideoFadeRow = 12;
inline constexpr qreal kAudioFadeRow = 10;
inline constexpr qreal kFadeMinWidth = 56;  // fade dots only on wider blocks
inline constexpr double kFadeMaxShare = 0.9;

bool trimHandlesShown(EditorUIState::Tool tool, bool selected, bool hovered, bool locked);
bool fadeHandlesShown(EditorUIState::Tool tool, bool selected, qreal width, bool muted);

QRectF trimStrip(const QRectF& block, EditorOps::TrimEdge edge);
QPointF fadeDotCentre(const QRectF& block, EditorOps::TrimEdge edge, double seconds, qreal pps,
                      bool audio);
QRectF fadeDotHitRect(const QRectF& block, EditorOps::TrimEdge edge, double seconds, qreal pps,
                      bool audio);
// A fade dot dragged by `dx` points from a fade of `startSeconds`: longer to
// the right for the fade-in, to the left for the fade-out, then clamped.
double fadeLength(EditorOps::TrimEdge edge, double startSeconds, qreal dx, qreal pps,
                  double maxSeconds);

// The ramps of a block of `block` size (block coordinates, origin top-left).
QPainterPath fadeRamps(const QSizeF& block, double fadeIn, double fadeOut, qreal pps, bool audio);

void paintRamps(QPainter& p, const QRectF& block, double fadeIn, double fadeOut, qreal pps,
                bool audio);
void paintTrimGrips(QPainter& p, const QRectF& block, bool audio, TrimMode leading,
                    TrimMode trailing);
// The duration handles of a motion block: the same strips, accentHi grips.
void paintDurationGrips(QPainter& p, const QRectF& block);
void paintFadeDots(QPainter& p, const QRectF& block, double fadeIn, double fadeOut, qreal pps,
                   bool audio, std::optional<EditorOps::TrimEdge> hovered);

}  // namespace ClipHandles
