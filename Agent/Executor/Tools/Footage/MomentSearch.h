#pragma once
// The moment search behind "find_moments" and "assemble_from_story": one
// description of a shot, and optionally words said in it, looked up at once
// in the names of files on the attached sources, in the pictures of library
// videos and attached sources, in cached transcripts and in the user's Vavoz
// drives. Every candidate is keyed by its file and the whole second it starts
// in; candidates of one key fold into one moment (best score + 0.02, reasons
// added), and all moments compete on one score.
//
// Scores: a name match 0.1 + 0.02 a matched stem (spans 0–6 s, peak 1 s);
// a picture hit its similarity; a spoken window 0.12 + 0.03 a matched term;
// a Vavoz asset its own score, else 0.1 (start and end 0: it names a file).
//
// The search never edits the document and never fails: evidence that cannot
// be gathered is absent. With `transcribe`, up to 8 of the best-ranked files
// without a cached transcript are transcribed at once (their transcripts stay
// in the cache); a raised `cancel` ends that wait, and the search answers
// `stopped` with what it had.
//
// searchTerms and spokenHits are pure: lowercase pieces split at every
// character that is not a letter, mark or number, kept when at least three
// characters and not a stop word; a term matches a spoken word that begins
// with its first five letters. A transcript is cut into consecutive windows
// of under 8 s (a word whose end lies 8 s or more after the window's first
// start opens the next window).
//
// Thread contract: `moments` runs on the main thread and suspends while the
// source file lists, the picture searches (Qt's pool) and the Vavoz
// requests and transcriptions run; it reads the document once, at its start.
// `cachedTranscript` is called on Qt's pool, the library's files from the
// call's start (beside the names and the pictures), files side by side.

#include "Agent/Executor/Tools/Support/FootageServices.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/Model/MediaSource.h"
#include "Engine/Sources/MediaSources.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CancelSignal;
class ProjectStore;
class Vavoz;

namespace MomentSearch {

inline constexpr int kMinimumTermLength = 3;
inline constexpr int kStemLength = 5;
inline constexpr double kWindowSeconds = 8.0;
inline constexpr int kMostTranscriptions = 8;
inline constexpr double kHurrySeconds = 120;

// One window of a transcript in which search terms are spoken.
struct SpokenHit {
  double start = 0;          // the window's first word's start, source seconds
  double end = 0;            // its last word's end
  QString text;              // its words as transcribed, joined by single spaces
  int matched = 0;           // terms found (a term listed twice counts twice)
  QStringList matchedTerms;  // in the order of the term list
  bool operator==(const SpokenHit&) const = default;
};

// The content words of a description, lowercase, in order, repeats kept.
QStringList searchTerms(const QString& query);
// The windows of `transcript` that speak any of `terms` (already lowercase),
// most matched terms first (equal counts in time order), at most `limit`.
QList<SpokenHit> spokenHits(const QStringList& terms, const Transcript& transcript, int limit);

// `Moment`, `Found` and `Services` (ToolServices::momentSearch):
// Support/FootageServices.h.

// The best `limit` (at least 1) moments for `description` (trimmed by the
// caller) and `said`, over the library and the attached sources whose
// folder exists (only those whose name contains `sourceName`, case
// folded, or whose path equals it, when it is given and not empty), with
// the neighbours `s`.
QCoro::Task<Found> moments(Services s, ProjectStore* store, QString description,
                           std::optional<QString> said, int limit, bool transcribe,
                           std::optional<QString> sourceName,
                           std::shared_ptr<CancelSignal> cancel = nullptr);

}  // namespace MomentSearch
