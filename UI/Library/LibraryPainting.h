#pragma once
// The small drawings the library's painted views share: badges, the round
// add button, a picture scaled to fill, the spinner and the empty states.
// Main thread (painting).

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace LibraryPainting {

// A square of `side` centred in `box`.
QRectF centred(const QRectF& box, double side);
// `image` scaled to cover `box`, centred (the caller clips).
void aspectFill(QPainter& painter, const QImage& image, const QRectF& box);
// The timecode in the bottom-trailing corner of `picture`, inset 5.
void durationBadge(QPainter& painter, const QRectF& picture, const QString& text);
// The check mark in a dark circle, bottom-trailing, inset 5.
void checkBadge(QPainter& painter, const QRectF& picture);
// The accent circle with a plus.
void addButton(QPainter& painter, const QRectF& box);
// A small spinning arc; its phase follows the clock.
void spinner(QPainter& painter, const QRectF& box);
// A centred empty state 40 points from the top: a spinner alone, or a
// caption title and a micro hint under it.
void emptyState(QPainter& painter, const QRect& area, bool spinner, const QString& title,
                const QString& hint);

}  // namespace LibraryPainting
