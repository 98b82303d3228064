#pragma once
// The colour of a reference (Engine/MeasureRecords/Colour.h) from its
// coarse frame measurements and its detail frames: exposure, balance and
// their spread over the frames, tone and palette from the summed
// histograms, the hue scheme of the detail pictures and the distinct looks
// among them.
//
// Every value is cut to the places its record notes, halves away from zero
// (Decimals::round). Nothing here throws: no frames give the neutral
// record (zeros, consistency 1, white point 100, no palette), no readable
// picture no hue contrast, no detail frames no looks.
//
// Thread contract: pure; any thread.

#include "Engine/Measure/Measure.h"
#include "Engine/MeasureRecords/Colour.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace StyleReference {

// One large frame of the reference and its time (seconds on the
// reference's timeline).
struct TimedImage {
  double seconds = 0;
  QImage image;
};

// A video: the coarse measurements and the detail frames in time order.
// Without measurements the detail frames are not looked at.
Colour colour(const QList<Measure::FrameMeasurement>& frames, const QList<TimedImage>& timed);
// A still: the images take the times 0, 1, 2 … .
Colour colour(const QList<Measure::FrameMeasurement>& frames, const QList<QImage>& images);

// Shares of the summed 16-bin luma histograms: shadows bins 0–2,
// highlights 13–15; black and white points where 1 % is reached from
// either end; key balance −100 (all black) … 100 (all white).
Tone tone(const QList<Measure::FrameMeasurement>& frames);

// "#RRGGBB" of the shadows (bins 0–4), mids (5–10) and highlights (11–15):
// per channel the fullest bin of the band (the lower on ties) × 17.
// Empty without frames.
QStringList palette(const QList<Measure::FrameMeasurement>& frames);

// The hue scheme: about 64 × 64 pixels of each picture, each colourful
// pixel adding its chroma to a 12-bin hue histogram. Pictures of any
// format; a null or empty one adds nothing.
ColourContrast colourContrast(const QList<QImage>& images);

// How much of a hue histogram sits opposite its heaviest bin (the five
// bins 4…8 bins on, wrapping), 0…1; 0 for an empty or weightless one.
double opposition(const QList<double>& hueHistogram);

// The name of a 30° hue bin: 0 "red", 1 "orange" … 11 "rose". Other
// indices wrap round the circle.
QString nameForHueBin(int bin);

// The distinct looks of the detail frames, largest first: frames clustered
// on exposure, warmth, green–magenta and saturation of their colour reads,
// small clusters folded into their nearest, at most three.
QList<Look> looks(const QList<TimedImage>& frames);

}  // namespace StyleReference
