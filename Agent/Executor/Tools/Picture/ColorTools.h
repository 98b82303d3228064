#pragma once
// "read_color" (ColorTools.cpp): the agent's colour scope over the picture
// as rendered, grade and effects included. Four readings: one clip (up to
// three moments merged, compared with the reference), one frame, the
// reference itself with its looks and texture, and every V1 clip with the
// spread between them. Clip and frame readings can also read texture off a
// full-size render. It only reads: the document never changes.
//
// Main thread; renders and measurements run on ClipColour's pool.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QJsonObject>
#include <QRectF>
#include <QString>

#include <optional>

namespace ColorTools {

void registerTools(ToolBodies::Table& table);  // "read_color"

// "x,y,w,h" in frame fractions (y down): the text split at commas, empty
// pieces dropped, spaces and tabs trimmed, pieces that are no number
// dropped; exactly four numbers, all finite, give the rectangle, anything
// else none (the whole frame).
std::optional<QRectF> parseRegion(const QString& text);

// The looks note's share of frames as a whole percent: the share clamped
// into 0…1 (NaN as 0), × 100, fraction dropped.
int sharePercent(double share);

// The all-clips verdict on spreads already rounded to thousandths: apart
// when the median spread is above 12 or the warmth spread above 20.
QString spreadVerdict(double medianSpread, double warmthSpread);

// `json` unchanged when every number in it is finite, else {} (a record
// that cannot be encoded).
QJsonObject encodable(const QJsonObject& json);

}  // namespace ColorTools
