#pragma once
// Repeated takes: the places in one recording where the speaker said the
// same line several times, grouped, scored, one take recommended per group.
// Works only from the file's cached transcript and its speech map's
// sentences; never transcribes and never listens.
//
// Candidates are sentences with at least 4 distinct tokens (lowercased,
// split at anything but letters, marks and numbers; fillers and
// one-character pieces dropped). Grouping is greedy: each unassigned
// candidate seeds a cluster of the later unassigned candidates starting at
// most `neighborhood` seconds after its end whose token sets have a Jaccard
// similarity of at least `similarity` with the seed's.
//
// Score of the take at position i (time order) with duration d, m the
// group's typical duration (the element at index count/2 of the sorted
// durations): 0.05 i + 10 − 2 fillers − internal pauses (> 0.5 s) +
// (1.5 when it ends with . ! ? …, else −2) − min(3, 2 |d − m| / max(0.5, m)),
// rounded to two decimals; the highest wins, the earliest on ties.
//
// Main thread (the speech-map cache lives there).

#include "Engine/Speech/SpeechMap.h"
#include "Engine/Speech/Transcript.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

namespace TakeDetection {

struct Take {
  QString text;
  double start = 0;
  double end = 0;
  int fillers = 0;
  int internalPauses = 0;
  bool endsCleanly = false;
  double score = 0;
  bool recommended = false;
  bool operator==(const Take&) const = default;
};

struct Group {
  QList<Take> takes;  // time order, at least two
  bool operator==(const Group&) const = default;
};

// "um", "umm", "ummm", "uh", "uhh", "uhhh", "uhm", "er", "erm", "hmm".
const QSet<QString>& fillers();

// The distinct qualifying tokens of a sentence.
QSet<QString> tokens(const QString& sentence);

// Over the file's cached transcript; empty without one.
QList<Group> groups(const QUrl& url, double similarity = 0.6, double neighborhood = 90);

// Over a transcript and its speech map.
QList<Group> groups(const Transcript& transcript, const SpeechMap::Entry& map, double similarity,
                    double neighborhood);

}  // namespace TakeDetection
