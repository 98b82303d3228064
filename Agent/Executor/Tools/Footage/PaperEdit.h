#pragma once
// "assemble_from_story" (PaperEdit.cpp): an ordered list of story beats
// becomes a paper edit in one call. For every beat, in order, the moment
// search (MomentSearch.h) is asked for 12 candidates; the first candidate
// whose file is long enough and whose fitted span overlaps no span an
// earlier beat of the call took is placed, the next two survivors are its
// alternates. A file that lives only on an attached source is imported into
// the library first (library only); the placement is the executor's own
// "add_media_to_timeline", one undoable step per beat. Beats go back to back
// on V1; a beat on track 1 is b-roll on V2 at the start of the V1 beat
// before it.
//
// Durations: each candidate's file is probed on a worker and awaited for at
// most 10 s; a probe that has not answered by then, or a length that is not
// finite, reads as 0 (and a file of 0.5 s or less is never chosen). The main
// thread is never blocked while a probe, a search or an import runs.
//
// Stop: the call's cancellation is taken at its start; once raised, no
// import or placement starts and the call answers that it was stopped.
// Every write goes through the import (stopped with the call) or through
// "add_media_to_timeline" (EditTools::Edit).
//
// Thread contract: main thread; resumes on it after every await and reads
// the document again there.

#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/ToolResult.h"
#include "Agent/Executor/Tools/Footage/MomentSearch.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CancelSignal;
class ProjectStore;

namespace PaperEdit {

// Candidates asked of the search for each beat.
inline constexpr int kCandidates = 12;
// Alternates kept per placed beat.
inline constexpr int kAlternates = 2;
// A file this long or shorter (seconds) is never chosen.
inline constexpr double kShortestFile = 0.5;
// The shortest beat (seconds), and the length of a beat that names none.
inline constexpr double kShortestBeat = 0.5;
inline constexpr double kDefaultBeat = 4;

// One beat of the input, read.
struct Beat {
  int index = 0;                  // its position in "beats", from 0
  QString intent;                 // trimmed, never empty
  double seconds = kDefaultBeat;  // at least kShortestBeat
  std::optional<QString> said;
  int track = 0;  // 0 (V1) or 1 (b-roll on V2)
  std::optional<QString> source;
  bool operator==(const Beat&) const = default;
};
// Element `index` of "beats"; nothing when its "intent" is absent, not text
// or empty after trimming (such a beat is skipped without a record).
// "seconds" below 0.5 becomes 0.5, and one that is not a number 4; "track"
// is 1 when its integer value is 1 or more, else 0 (also when it is not a
// number).
std::optional<Beat> readBeat(int index, const QJsonObject& beat);

// A closed range of source seconds.
struct Span {
  double start = 0;
  double end = 0;
  double length() const { return end - start; }
  bool operator==(const Span&) const = default;
};

// The span of a beat of `length` seconds fitted to a candidate moment in a
// file of `duration` seconds:
// - a spoken moment (with `said`) at least as long as the beat starts where
//   the moment starts, and ends at most at the file's end;
// - otherwise the span is centred on the peak, kept inside the moment when
//   the moment is long enough, then held inside the file (its end first,
//   then its start not below 0), and ends at most at the file's end.
// Nothing when no span forms (a spoken moment starting at or beyond the
// file's end).
std::optional<Span> fit(const MomentSearch::Moment& moment, double length, double duration);

// Whether two closed ranges share a point (touching counts).
bool overlaps(const Span& a, const Span& b);

// `Services` (ToolServices::paperEdit) and `kProbeDeadline`:
// Support/FootageServices.h.

// A file's length: `s.probe` on a worker, awaited for at most its probe
// deadline; 0 when it did not answer in time or gave a value that is
// not finite. Never blocks the awaiting thread.
QCoro::Task<double> duration(Services s, QUrl file);

// The body of "assemble_from_story".
QCoro::Task<ToolResult> assembleFromStory(ToolContext context, QJsonObject input);

}  // namespace PaperEdit
