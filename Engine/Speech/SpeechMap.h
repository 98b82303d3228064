#pragma once
// The speech map of one transcript: its words in time order, the silent
// gaps between them and its sentence spans, and the pure rules the speech
// guard answers with. Times are seconds of the source file.
//
// Gaps: (0, first start) when the first word starts at 0.06 s or later;
// (previous end, next start) wherever the pause is 0.06 s or longer; always
// (last end, +infinity). A gap's usable window keeps 0.03 s from both words
// (the trailing gap reaches 2 s past the later of its start and the time
// asked about).

#include "Engine/Speech/SpeechSafeCut.h"
#include "Engine/Speech/Transcript.h"

#include <QList>
#include <QString>

#include <optional>

namespace SpeechMap {

struct Gap {
  double start = 0;
  double end = 0;  // +infinity for the gap after the last word
  bool operator==(const Gap&) const = default;
};

struct Sentence {
  QString text;  // the words joined by single spaces, as stored
  double start = 0;
  double end = 0;
  bool operator==(const Sentence&) const = default;
};

struct Entry {
  QList<TranscriptWord> words;  // stable-sorted by start
  QList<Gap> gaps;
  QList<Sentence> sentences;
};

inline constexpr double kShortestGap = 0.06;  // seconds of silence that make a gap
inline constexpr double kWordMargin = 0.03;   // kept from a word's edge
inline constexpr double kRefineMargin = 0.02;

// nullopt when the transcript has no words.
std::optional<Entry> build(const Transcript& transcript);

// True when `t` lies more than 0.03 s inside some word.
bool isMidWord(const Entry& entry, double t);

// Where a cut asked for at `t` should go. A time inside a usable window
// stays. Otherwise the nearest candidate (a window's midpoint when it is at
// most 0.6 s wide, else the window's point nearest to `t`; the earlier gap
// on equal distances) is taken when it lies within `maxShift`; a farther one
// is not: the cut stays at `t`, unmoved, with a note giving the distance.
// No usable window: `t` with "No speech gap found near this time; cut left
// unchanged".
SpeechGuard::SafeCut nearestGapMidpoint(const Entry& entry, double t, double maxShift);

// The same answer, and whether it was kept at `t` because the nearest
// candidate lay beyond `maxShift`.
struct Decision {
  SpeechGuard::SafeCut cut;
  bool tooFar = false;
};
Decision decide(const Entry& entry, double t, double maxShift);

// Settles `cut` on the quietest 10 ms of the finite gap that holds it, by
// `peaks` (100 per second): bins from the gap's start + 0.02 s to its end
// − 0.02 s, the first of equal minima. A cut left where it was asked
// because the gap was too far, in no gap, or in the trailing gap is kept.
SpeechGuard::SafeCut refine(const Entry& entry, const Decision& decision, double requested,
                            const QList<float>& peaks);

// True when refine() may move the cut: it was not kept for being too far
// and lies in a gap with a finite end (so the peaks are worth fetching).
bool refinable(const Entry& entry, const Decision& decision);

// The note of a cut left where it was asked because the nearest gap lies
// beyond the largest shift.
QString tooFarNote(double distance);

}  // namespace SpeechMap
