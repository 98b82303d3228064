#pragma once
// Finds timed spans of footage whose words match a description: a small
// lexical ranker over documents the caller gathers at each call (a file's
// notes, indexing result and transcript sentences). Nothing is kept between
// calls. Terms are lower-cased letter-and-digit runs of two characters or
// more, stop words dropped, lightly stemmed; a span scores by the share of
// the query's rarer vocabulary it holds (inverse document frequency over
// all spans given), with a bonus for the whole phrase and a discount for
// whole-file descriptions.
//
// Pure functions; any thread.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace FootageSearch {

struct Segment {
  QString text;
  double start = 0;  // seconds of the source file
  double end = 0;
  // "summary", "keywords" and "content" describe the whole file and score
  // lower; transcript sentences are "transcript"; the search tool also uses
  // "moment", "shot", "quote" and "sound".
  QString kind;
  double weight = 1;
  bool operator==(const Segment&) const = default;
};

struct Document {
  QString mediaId;  // what the per-file cap counts by
  QString name;
  QList<Segment> segments;
  bool operator==(const Document&) const = default;
};

struct Hit {
  QString mediaId;
  QString name;
  double start = 0;
  double end = 0;
  QString evidence;  // the segment's text in its own case, first 240 characters
  QString kind;
  double score = 0;  // 0 to 1, three decimals
  bool operator==(const Hit&) const = default;
};

struct TimedWord {
  QString text;
  double start = 0;
  double end = 0;
};

// The 84 words that never count as terms.
const QSet<QString>& stopwords();

// Terms in text order, duplicates kept.
QStringList tokenize(const QString& text);
// One lower-case word's stem: one of "ing", "ed", "es", "s", "ly" off when
// at least three characters stay, then a doubled final consonant (not l, s
// or z) undone on a stem of four or more.
QString stem(const QString& word);
// Sentences of spoken words: a segment closes on a word ending in ".", "!",
// "?" or "…", or once it spans more than 12 seconds. Kind "transcript",
// weight 1.
QList<Segment> transcriptSegments(const QList<TimedWord>& words);
// Best first; at most `perMedia` hits of one file and `limit` in all.
QList<Hit> search(const QString& query, const QList<Document>& documents, int limit, int perMedia);

}  // namespace FootageSearch
