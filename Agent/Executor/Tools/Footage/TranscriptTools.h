#pragma once
// "get_transcript" (TranscriptTools.cpp): one page of a clip's or library
// file's timed words, with its sentences, speaker turns and sounds. Main
// thread; it never changes the document.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

struct Transcript;
struct AudioClip;
struct MediaAsset;
struct VideoClip;

namespace TranscriptTools {

void registerTools(ToolBodies::Table& table);  // "get_transcript"

// Words per page.
inline constexpr int kPageWords = 2500;
// Non-speech events in one answer.
inline constexpr int kMaxEvents = 40;

// What the page is cut from: a span of one file, reported in timeline
// seconds for a timeline item and in source seconds for a library file.
struct Span {
  QString name;
  bool onTimeline = false;
  double sourceStart = 0;
  double sourceEnd = 0;  // infinity for a library file
  double timelineStart = 0;
  double rate = 1;  // the clip's VideoClip::playRate(); 1 for a sound or a file

  // The span of a video clip or an audio item on the timeline, or of a
  // whole library file (source seconds).
  static Span ofClip(const VideoClip& clip);
  static Span ofClip(const AudioClip& item);
  static Span ofFile(const MediaAsset& asset);
  // A source time in the answer's own basis (not rounded).
  double reported(double sourceSeconds) const;
};

// The answer for `transcript` over `span`, pages bounded by the optional
// `fromSeconds`/`toSeconds` of `input`. An empty transcript gives the
// "No speech detected in <name>" error.
QJsonObject page(const Transcript& transcript, const Span& span, const QJsonObject& input);

// [text, start, end] per sentence: a sentence closes on a word ending in
// ".", "!", "?" or "…"; words are [text, start, end] triples.
QJsonArray sentences(const QJsonArray& words);

}  // namespace TranscriptTools
