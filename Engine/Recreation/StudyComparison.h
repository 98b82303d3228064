#pragma once
// The user's timeline measured against one shot of a reference at paired
// moments. For each pair (reference time, timeline time), in order: the
// reference frame is decoded (exact, upright, at most kMaxFrameSide a side),
// then the timeline is rendered at that time (fitted into 1280 × 1280), both
// are condensed into pixel tiles, their content boxes scored by
// intersection over union and their differences written as short notes
// (width, height, weight, count, background, ink). The result is the
// measured pairs, one picture with the reference frames left and the user's
// right (one row per pair, 480-px cells labelled "reference" and "yours"),
// and verdict lines: the mean overlap and the kinds of difference that
// recur.
//
// The two time lists are paired by position; the shorter decides how many
// pairs there are. A reference frame that does not decode leaves its pair
// out with a line in `leftOut` (repeated at the end of the verdict); the
// comparison fails only when no pair is left. A render that fails fails the
// whole comparison with the renderer's error ("Capture failed: Timeline is
// empty" for a project with neither video nor motion clips). Empty time
// lists fail with "Capture failed: No frames"; a reference file that does
// not open with the platform's own text; a file whose every asked frame
// fails with "Capture failed: No frames could be decoded".
//
// Cancellation: the flag is checked before every decode and every render,
// and a raised flag throws CancelledError; a decode under way stops at the
// grabber's next check, a render under way runs to its end.
//
// Thread contract: compareNow() and compareWith() block and keep no state
// (run them on a worker; the renderer builds the composition on the calling
// thread). compare() runs compareNow() on the pool "qor.compare" (two at a
// time; never Qt's global pool, whose threads the compositor's painting
// needs) and resumes on the awaiting thread; at teardown the pool raises
// the flags of the comparisons under way and waits for them. The project state is a value: later
// edits never reach a comparison under way.

#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/ProjectState.h"
#include "Platform/Cancel.h"
#include "Platform/Json.h"
#include "QorPixels/Records.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

#include <qcoro/qcorotask.h>

namespace ReferenceShotStudy {

// One measured pair of moments.
struct PairDelta {
  double referenceSeconds = 0;  // the reference frame shown, 2 decimals
  double mineSeconds = 0;       // the rendered frame shown, as the renderer says
  QorPixels::Tile reference;
  QorPixels::Tile mine;
  double contentIoU = 0;  // of the two content boxes, 0…1, 2 decimals
  QStringList notes;      // differences() of the two tiles

  bool operator==(const PairDelta&) const = default;

  // Exactly the keys "referenceSeconds", "mineSeconds", "reference",
  // "mine", "contentIoU" and "notes"; the tiles in their own JSON form.
  QJsonObject toJson() const;
  // Requires all six keys; throws JsonDecodeError naming the first missing
  // or mistyped one.
  static PairDelta fromJson(const JsonReader& reader);
};

struct Comparison {
  QList<PairDelta> pairs;  // in the order of the given times, left-out pairs skipped
  QString sheetJPEGBase64;
  // The overlap line, the "recurring: " line when a kind recurs, then the
  // lines of `leftOut`.
  QStringList verdict;
  // One line per pair left out because its reference frame did not decode.
  QStringList leftOut;
};

// Renders are at most this many pixels a side; sheet cells this wide.
inline constexpr int kRenderSide = 1280;
inline constexpr int kCellWidth = 480;

// A reference frame asked at a time: the picture and the time it is shown,
// or why it could not be decoded.
struct ReferenceFrame {
  QImage image;
  double seconds = 0;
};
using ReferenceReader = std::function<std::variant<ReferenceFrame, QString>(double seconds)>;
// The timeline's frame at a time; throws the renderer's QorError.
using TimelineRenderer = std::function<FrameCapture::Rendered(double seconds)>;

// The comparison over any frame reader and renderer (see above).
Comparison compareWith(const ReferenceReader& reference, const QList<double>& referenceTimes,
                       const TimelineRenderer& render, const QList<double>& timelineTimes,
                       const CancelFlag& cancel);

// The comparison of the video file at `referencePath` (one FrameGrabber
// over it) with renders of `state` (FrameCapture::renderedFrameNow at
// kRenderSide). Never on the main thread.
Comparison compareNow(const QString& referencePath, const QList<double>& referenceTimes,
                      const ProjectState& state, const QList<double>& timelineTimes,
                      const CancelFlag& cancel);

// compareNow() on the comparison pool; rethrows its error on the awaiting
// thread.
QCoro::Task<Comparison> compare(QString referencePath, QList<double> referenceTimes,
                                ProjectState state, QList<double> timelineTimes, CancelFlag cancel);

// The notes of one pair, reference tile first, in this order: width,
// height, weight, count, background, ink. Each note's kind is its text
// before the first ":".
QStringList differences(const QorPixels::Tile& reference, const QorPixels::Tile& mine);

// The verdict lines of measured pairs: the mean overlap, then the
// recurring kinds (at least twice with up to 3 pairs, else at least
// ⌊pairs ÷ 2⌋ times), in ascending order. Nothing for no pairs.
QStringList verdictOf(const QList<PairDelta>& pairs);

}  // namespace ReferenceShotStudy
