#pragma once
// On-screen text of a reference's frames: the line reading shared by the
// typography summary and the text systems, and the typography summary
// itself.
//
// Line reading: each frame is read by TextRecognizer (frames under 540 px
// high at twice their size, binarised by local contrast so that captions on
// a panel survive, a second pass on the inverted picture for light
// lettering on dark ground). A line is kept when its box is more than 0.012
// and less than 0.35 of the frame high and less than 0.98 wide, its line
// confidence is above the caller's floor (0.5 for the summary, 0.4 for the
// text systems), the mean confidence of its words is above 0.4, and its
// text holds at least 3 letters. A frame that looks the same as the last
// frame read (FrameLikeness.h) is not read again: it takes that reading.
//
// Summary (typography): coverage is the share of frames with a kept line;
// mean line height and mean position (1 − the box's vertical centre, from
// the top) over every kept line; samples and the most prominent line (box
// height × confidence, the earlier of equal scores) only from frames of at
// most 5 lines; up to 8 distinct sample texts, tallest first; the capitals
// share of the samples' letters; persistence, the share of text frames
// followed by a text frame; the dense share, text frames of 5 lines or
// more; the look (TypeLook.h) of the prominent line. Text systems are not
// filled here. Every share 3 dp.
//
// Thread contract: typography() and readLines() block on the reading pool
// (never call them on the main thread); typographyOf() is pure.

#include "Engine/MeasureRecords/Typography.h"
#include "Platform/Ocr/TextRecognizer.h"

#include <QImage>
#include <QList>

#include <utility>

namespace StyleReference {

inline constexpr double kSummaryFloor = 0.5;
inline constexpr double kSystemsFloor = 0.4;

// How frames are read: enlarged when low, and read again inverted.
TextRecognizer::Options frameReading();

// Whether the recogniser's line counts as a read line at `floor`.
bool keepsLine(const TextRecognizer::Line& line, double floor);
// The read lines of the recogniser's lines, in its order.
QList<TextRecognizer::Line> keptLines(const QList<TextRecognizer::Line>& lines, double floor);

// The read lines of each image, in the images' order.
QList<QList<TextRecognizer::Line>> readLines(const QList<QImage>& images, double floor);

// The summary of frames (time, image) in time order.
Typography typography(const QList<std::pair<double, QImage>>& frames);

// The summary of frames whose read lines are given (`lines[i]` those of
// `images[i]`, already kept at the summary's floor).
Typography typographyOf(const QList<QImage>& images,
                        const QList<QList<TextRecognizer::Line>>& lines);

}  // namespace StyleReference
