#pragma once
// Canvas shape of a project and its render size in pixels.

#include <QList>
#include <QSizeF>
#include <QString>

#include <optional>

enum class CanvasRatio { wide, vertical, square, classic };

// wide, vertical, square, classic.
const QList<CanvasRatio>& allCanvasRatios();
// "16:9", "9:16", "1:1", "4:3".
QString canvasRatioRawValue(CanvasRatio ratio);
std::optional<CanvasRatio> canvasRatioFromRawValue(const QString& raw);
// 1920x1080, 1080x1920, 1080x1080, 1440x1080.
QSizeF canvasRatioRenderSize(CanvasRatio ratio);

// The shape nearest to width:height by |ln(aspect / (width / height))|; ties
// prefer wide, then vertical, then square, and classic wins only when
// strictly nearer. Nothing when either side is 0 or negative.
std::optional<CanvasRatio> closestCanvasRatio(qint64 width, qint64 height);
