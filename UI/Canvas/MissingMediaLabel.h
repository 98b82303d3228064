#pragma once
// What a timeline block draws for a clip whose file is missing: the label
// (a small dark tag with the drive symbol, the file name and, unless
// compact, "· " and where the file was) and the hatch (white stripes rising
// at 45 degrees, 7 apart, over a faint white fill). Painting helpers: they
// draw from the values given, never touch files.
//
// Main thread (painting).

#include <QRectF>
#include <QString>

class QPainter;

namespace MissingMediaLabel {

inline constexpr double kInset = 4;  // around the tag
// The tag's size for these texts (place empty when compact).
QSizeF size(const QString& name, const QString& place);
// Draws the tag with its top-left corner at `topLeft`, cut to `maxWidth`
// (the name, then the place, elided at the right).
void paintAt(QPainter& p, const QPointF& topLeft, double maxWidth, const QString& name,
             const QString& place);

}  // namespace MissingMediaLabel

namespace MissingMediaHatch {

inline constexpr double kStep = 7;
// Stripe start positions for a w × h rectangle: x = −h, −h + 7, … while < w.
QList<double> stripeStarts(double w, double h);
void paint(QPainter& p, const QRectF& r, double corner);

}  // namespace MissingMediaHatch
