#pragma once
// The speech-to-text result of one media file: its text, timed words with
// optional speaker labels, the language and the non-speech sounds heard.
// Every time is in seconds of the source file from its start.
//
// JSON form (the transcript cache and everywhere a transcript is handed on):
// "text", "words", then "language" and "events" only when present; each word
// "text", "start", "end", then "speaker" only when present; each event
// "type", "start", "end". Reading requires "text" and "words" (a missing or
// null "words" is not a transcript), "text", "start", "end" in each word and
// all three keys in each event; "language", "events" and "speaker" may be
// missing or null and then read as absent. Other keys are ignored. A word or
// event time must be a time in a file: from 0 to kLatestTime seconds (a
// reply or cache with 1e20 or a negative time is refused, not read).

#include "Platform/Json.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The latest time a transcript may name, in seconds (about 115 days): far
// past any recording, and small enough that times on fine grids (1/100,
// 1/600 s) stay exact integers.
inline constexpr double kLatestTime = 1e7;

// True for a time from 0 to kLatestTime seconds (so never NaN or infinite).
inline bool isTimeInFile(double seconds) { return seconds >= 0 && seconds <= kLatestTime; }

// r's number at `key` as a time in a file; a value that is not one fails
// with JsonDecodeError at the key's path.
double requireTimeInFile(const JsonReader& r, const QString& key);

struct TranscriptWord {
  QString text;  // as spelled, without surrounding spaces and tabs; may be empty
  double start = 0;
  double end = 0;
  std::optional<QString> speaker;  // opaque label; absent without diarisation

  QJsonObject toJson() const;
  static TranscriptWord fromJson(const JsonReader& r);
};

struct TranscriptEvent {
  QString type;  // lowercase label without brackets ("laughter")
  double start = 0;
  double end = 0;

  bool operator==(const TranscriptEvent&) const = default;
  QJsonObject toJson() const;
  static TranscriptEvent fromJson(const JsonReader& r);
};

struct Transcript {
  QString text;
  QList<TranscriptWord> words;
  std::optional<QString> language;
  // Absent when the transcriber gave no event list at all; empty when it
  // gave one without events.
  std::optional<QList<TranscriptEvent>> events;

  QJsonObject toJson() const;
  // Throws JsonDecodeError.
  static Transcript fromJson(const JsonReader& r);
  // Compact JSON text.
  QByteArray encoded() const;
  // nullopt when `bytes` is not a JSON object or not a transcript.
  static std::optional<Transcript> decoded(const QByteArray& bytes);
};

// Speaker turns: runs of consecutive words of one speaker.
namespace TranscriptText {
// Spaces and tabs off both ends of a word (line breaks stay).
QString trimBlanks(const QString& s);
// True when `text`, blanks trimmed, ends in ".", "!", "?" or "…": the word
// (or line) closes a sentence.
bool closesSentence(const QString& text);
}  // namespace TranscriptText

namespace TranscriptTurns {

struct Turn {
  QString speaker;
  double start = 0;  // the first word's start
  double end = 0;    // the largest end among the turn's words
  int wordCount = 0;
  bool operator==(const Turn&) const = default;
};

struct SpeakerTotal {
  QString speaker;
  double seconds = 0;
  int words = 0;
  int turns = 0;
  bool operator==(const SpeakerTotal&) const = default;
};

// Words without a speaker (or with an empty one) are skipped: they neither
// count nor close the open turn.
QList<Turn> extract(const QList<TranscriptWord>& words);
// Per speaker, the most seconds first (stable; ties in an unspecified order).
QList<SpeakerTotal> summary(const QList<Turn>& turns);

}  // namespace TranscriptTurns
