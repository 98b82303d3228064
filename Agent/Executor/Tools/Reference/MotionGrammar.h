#pragma once
// The type and timing notes of a motion clip that recreates a studied
// reference shot: which texts of the reference the user's frame lacks,
// which are too big, too small or out of place, which of the user's texts
// the reference does not have, and whether elements come on screen too
// early or too late. The comparison tool ("compare_motion_to_reference")
// adds them to its pixel deltas when it was given a study.
//
// The reference side is the study alone: its vision reading's settled
// frame for type, its motion trace's count curve for timing. The user's
// side is measured now: texts come from the element boxes a bake of the
// clip's web layers left beside its movie (WebMotionBaker::Elements, read
// through its shared cache), and only when none has a box at the compared
// moment from a vision reading of one 1280-px render of the timeline;
// element counts come from four 640-px renders, counted the way the motion
// trace counted the reference's frames (ReferenceMotionTrace::elementCount),
// so that a faithful recreation counts what the reference counts. The
// notes start no bake and change nothing in the project.
//
// A vision reading that fails or reads no frame gives one note saying the
// user's frame could not be read and why, in place of type notes: a
// frame nobody could read says nothing about which texts it lacks.
//
// Failures: a render that throws ends the notes with its error (QorError
// as FrameCapture throws it); a raised cancel ends them with
// CancelledError at the next resumption. Either way the report slot is
// handed over (below).
//
// The two slots are the session's (ReferenceSession::grammarRead and
// grammarReadForReport): the first holds the reading of the user's frame
// the running call works from; on every exit, normal or thrown, a call
// moves its own reading into the report slot (empty when it read nothing
// of the user's frame) and empties the first. The comparison tool reports
// the texts of the report slot right after the notes return. They live as
// long as the session (forgotten when another project is opened) and are
// never written to disk.
//
// Thread contract: main thread, the slots included (no lock); renders and
// pixel measures run on the thread pool.

#include "Agent/Executor/Tools/Reference/StudyTools.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Recreation/VisionReader.h"
#include "Agent/Recreation/VisionReaderRecords.h"
#include "Engine/Color/FrameCapture.h"
#include "Engine/Model/MotionClip.h"
#include "Engine/Model/ProjectState.h"
#include "QorPixels/Records.h"

#include <QCoroTask>
#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ProjectStore;
struct ReferenceSession;

namespace MotionGrammar {

// Side of the render the user's frame is read from, and of the timing
// renders.
inline constexpr double kReadSide = 1280;
inline constexpr double kTimingSide = 640;
// Where the timing samples fall, as fractions of the clip.
inline constexpr double kTimingFractions[] = {0.15, 0.35, 0.55, 0.75};
// The notes of the reading built from bake boxes.
inline const QString kFromBakeBoxes = QStringLiteral("from the bake's element boxes");

// What the notes render and read with. An empty member is the real one
// (FrameCapture::renderedFrame, ReferenceVision::read).
struct Services {
  using Renderer = std::function<QCoro::Task<FrameCapture::Rendered>(
      ProjectState state, double atSeconds, double maxSize)>;
  using VisionReader = std::function<QCoro::Task<ReferenceVision::Reading>(
      QList<ReferenceVision::Frame> frames, CancelSignal* cancel)>;
  Renderer render;
  VisionReader vision;
};

// One text found in the user's frame.
struct Mine {
  QString text;
  QorPixels::Box box;  // frame fractions, top-left, y down
  double sizeRel = 0;  // cap height ÷ frame height
  bool operator==(const Mine&) const = default;
};

// The notes of `study` against `clip`, in the order they were made: per
// reference text its missing, size and position notes, then the user's
// extra texts, then timing by time. Reads the project from `store` at each
// render; `cancel` may be null. The slots are `session`'s; none: a record
// of this call alone.
QCoro::Task<QStringList> notes(StudyTools::StoredStudy study, MotionClip clip, ProjectStore& store,
                               Services services = {},
                               std::shared_ptr<CancelSignal> cancel = nullptr,
                               std::shared_ptr<ReferenceSession> session = nullptr);

// The matching key of a text: lower-cased (full Unicode mapping), cut into
// words at white space, the first two words joined by one space; empty for
// a blank text. "Big  SALE\ntoday" → "big sale".
QString key(const QString& text);

// The seconds into the clip at which type is compared: the settled frame's
// reference time less the shot's start, held within 0.05 … length − 0.05,
// length = max(clip duration, 0.2).
double comparisonTime(double settledSeconds, double shotStart, double clipDuration);
// The clip-local times of the timing samples.
QList<double> timingTimes(double clipDuration);

// The user's texts at `t` seconds into the clip from the element boxes of
// its baked web layers on a canvas of `canvas` pixels; empty when no layer
// is baked or no text element has a box at t.
QList<Mine> bakedTexts(const MotionClip& clip, QSizeF canvas, double t);
// The reading of the user's frame made of bake boxes at clip time `t`.
ReferenceVision::FrameReading readingOf(const QList<Mine>& mine, double t);

// The type notes of the reference texts against the user's texts.
QStringList typeNotes(const QList<ReferenceVision::Text>& reference, const QList<Mine>& mine);
// The note for a user's frame that could not be read.
QString unreadNote(const QString& why);
// The count of the row of `curve` nearest to `t` (the earlier on a tie);
// 0 for an empty curve.
double countNear(const QList<QList<double>>& curve, double t);
// The late or early note at clip time `t`, or none.
std::optional<QString> timingNote(double t, double reference, double yours);

}  // namespace MotionGrammar
