#pragma once
// The speech of a reference from its transcript's timed words: the words
// are joined into runs (a gap of more than 0.8 s between one word's end and
// the next one's start starts a new run), talking time is the runs' summed
// lengths; words per minute of talking time (1 dp; 0 when talking is 0.5 s
// or less); coverage, talking time over the runtime (at most 1, 2 dp).
// Sentences: words gather in an open line that is flushed after a word
// that closes a sentence (TranscriptText::closesSentence), before a word
// that starts a new run, and after the last word; a flushed line's text is
// its words joined by single spaces and cut to 240 characters, its start
// and end rounded to 0.01 s; at most the first 80 lines are kept. The hook
// is the first line (its text and length, 2 dp).
//
// Thread contract: pure; any thread.

#include "Engine/MeasureRecords/Speech.h"
#include "Engine/Speech/Transcript.h"

#include <QList>

namespace StyleReference {

inline constexpr double kSpeechRunGap = 0.8;
inline constexpr int kSentenceCharacters = 240;
inline constexpr int kMostSentences = 80;

Speech speechFrom(const QList<TranscriptWord>& words, double duration);

}  // namespace StyleReference
