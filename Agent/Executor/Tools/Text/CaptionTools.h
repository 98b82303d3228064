#pragma once
// "add_captions_from_transcript": one footage clip's speech as text clips,
// a phrase each, timed to the words, with per-word karaoke timings, in one
// undo step; a caption-look group is opened for the preset they share and
// announced as "qor.captionAudition" (the group id as text).
//
// Phrasing: a phrase ends after "maxWords" words (2…6), after a word ending
// in . ! ? … or a comma, and before a pause of more than 0.45 s. Captions
// are mapped through the clip's speed and held inside the footage clip's
// time on the timeline (never before 0); a phrase left with no length makes
// no caption.
//
// Thread contract: main thread; the transcript is awaited, and the
// document is read again, and the clip looked up again, after the wait.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Model/MotionLayer.h"
#include "Engine/Speech/Transcript.h"
#include "Platform/Result.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

namespace CaptionTools {

void registerTools(ToolBodies::Table& table);  // "add_captions_from_transcript"

struct Phrase {
  QString text;
  double start = 0;  // seconds of the source
  double end = 0;
  bool operator==(const Phrase&) const = default;
};

// The phrases of `words` (in transcript order) at most `maxWords` long.
QList<Phrase> phrases(const QList<TranscriptWord>& words, int maxWords);

// Each phrase's karaoke words, seconds from the phrase's start divided by
// `rate` (the clip's VideoClip::playRate(), always positive), never below 0.
QList<QList<MotionLayer::KaraokeWord>> karaokeWords(const QList<TranscriptWord>& words,
                                                    const QList<Phrase>& phrases, double rate);

// Where the tool gets a file's transcript (Transcription::transcribed): the
// transcript, or the error whose sentence the tool answers.
using TranscriptSource = std::function<QCoro::Task<Result<Transcript>>(QUrl)>;
// What the caption tool reaches outside itself, for a test to replace: the
// record travels in ToolServices::captionTools, so a test sets it on the
// context it builds. An empty member (and a context without the record) is
// the real one.
struct Seams {
  TranscriptSource transcripts;
};
// The source a call reads: its context's, else Transcription::transcribed.
TranscriptSource transcriptSource(const ToolContext& context);

}  // namespace CaptionTools
