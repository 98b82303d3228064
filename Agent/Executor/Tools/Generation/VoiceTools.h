#pragma once
// The agent's voice tools (VoiceTools.cpp):
//
//   "generate_voiceover"  one line of narration spoken in a known voice,
//                         read again at a fitted pace when it misses its
//                         window by more than 15 %, imported into the
//                         library and, with "atSeconds", laid on an open
//                         audio lane as an audition: level, 0.05 s fades,
//                         provisional, with a narration take group for the
//                         card
//   "fix_spoken_line"     one sentence of a recording spoken again as typed,
//                         in the speaker's cloned voice with the sentences
//                         around it as context, read again at a fitted pace
//                         when it misses the sentence's length by more than
//                         15 %; the original is silenced over the sentence
//                         by a gain envelope and the patch laid on the first
//                         open lane above it as an audition, with a patch
//                         take group for the original/fixed card
//
// Undo: the import of a new file is one step; the placement and the
// voice-over's settings one more (a placement that fails records none).
// A fix is the import and then one step holding the original's envelope,
// the patch and the lane count. A fix never overlaps other sound: with no
// open lane above the original up to A8, or the original's own lane locked,
// it refuses before it imports anything.
// Every write goes through EditTools::Edit, so a call abandoned by Stop or
// its watchdog writes nothing after its cancel; the speech request is
// cancelled with the call.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Generation/QorVoices.h"
#include "Engine/Model/AudioClip.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/VoiceProfile.h"
#include "Engine/Speech/SpeechMap.h"

#include <QJsonObject>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace VoiceTools {

void registerTools(ToolBodies::Table& table);  // "generate_voiceover", "fix_spoken_line"

// A voice the user taught the application, shared by every project.
struct LearnedVoice {
  QString name;
  QString voiceId;
  bool operator==(const LearnedVoice&) const = default;
};

// Every voice a call may speak in, each list in its own order.
struct VoiceSources {
  QList<VoiceProfile> profiles;  // the project's cloned voices
  QList<LearnedVoice> learned;   // the learned-voice registry
  QList<QorVoices::Stock> stock;
  // Cloned voices whose consent was withdrawn: never spoken in, though a
  // project may still hold them.
  QStringList withdrawn;
};
// The sources of a document: its voice profiles, the learned voices
// (VoiceRegistry::shared(), first the user's current one), the stock
// voices and the registry's withdrawn voices.
VoiceSources documentVoices(const ProjectState& state);
using SourceReader = std::function<VoiceSources(const ProjectState&)>;
// What the voice tools reach outside themselves, for a test to replace: the
// record travels in ToolServices::voiceTools, so a test sets it on the
// context it builds. An empty member (and a context without the record) is
// the real one.
struct Seams {
  SourceReader sources;  // documentVoices
};
// The sources a call reads: its context's, else documentVoices.
SourceReader voiceSources(const ToolContext& context);

// The display name of `voiceId` when it is a known voice: the first project
// profile with it, else the first learned voice, else the first stock
// voice; none for any other id.
std::optional<QString> knownVoiceName(const QString& voiceId, const VoiceSources& sources);

// The voice a call speaks in, or why there is none.
struct VoiceChoice {
  QString voiceId;
  QString voiceName;
  std::optional<QString> error;  // set: no voice, nothing to request
  bool operator==(const VoiceChoice&) const = default;
};
// `asked` when it is a known voice (else the error naming the three
// sources); without one the project's last profile, the first learned
// voice, then the first stock voice; the "No voice available" error when
// there is none. A withdrawn voice, asked or the project's, is refused with
// VoiceRegistry::withdrawnText (no other voice is taken in its place).
VoiceChoice chooseVoice(const std::optional<QString>& asked, const VoiceSources& sources);

// The pace of a second read of a line whose first read took `seconds`,
// when it misses the window `target` (counted only above 1 s) by more than
// 15 %: seconds / target held to 0.7...1.2. None when the read fits, the
// window is absent or too short, or the read has no length.
std::optional<double> fittedSpeed(std::optional<double> target, double seconds);
// The note for a final read of `seconds` that still misses `target` by more
// than 15 %; none when it lands.
std::optional<QString> fitNote(std::optional<double> target, double seconds);

// ---- Spoken-line fixes ------------------------------------------------------

// The voice a fix speaks in: `asked` when it is a known voice (else the
// error of chooseVoice), else the project's last profile, else the user's
// learned voice (the registry's first). Never a stock voice unasked: with
// none of these `needsVoice` is set and nothing is requested.
struct FixVoice {
  VoiceChoice choice;
  bool needsVoice = false;
};
FixVoice chooseFixVoice(const std::optional<QString>& asked, const VoiceSources& sources);

// The sentence a fix replaces, on the clip's timeline.
struct FixSpan {
  int sentence = -1;  // its index in the transcript's sentences
  double start = 0;   // timeline seconds, held inside the clip
  double end = 0;
  double target = 0.3;  // the length a read is fitted to: end - start, at least 0.3 s
  std::optional<QString> previousText;  // up to two sentences before, joined by spaces
  std::optional<QString> nextText;      // up to two after
};
struct FixSpanChoice {
  std::optional<FixSpan> span;
  QJsonObject error;  // set when span is not
};
// The sentence of `sentences` (source seconds of `clip`'s file) that
// `find` names (trimmed, then matched case-blind as a substring; the first
// match wins; a blank one counts as absent), else the one holding timeline
// second `atSeconds` (both ends included, the earlier of two that share
// it). It must overlap the clip's used part by more than 0.05 s.
FixSpanChoice chooseFixSpan(const QList<SpeechMap::Sentence>& sentences,
                            const std::optional<QString>& find, std::optional<double> atSeconds,
                            const AudioClip& clip);

// The pace of a second read of a patch whose first read took `seconds`, to
// fit `target` (never shorter than 0.3 s): seconds / target held to
// 0.7...1.2 when the read misses by more than 15 %; none when it fits or has
// no length.
std::optional<double> patchSpeed(double target, double seconds);

}  // namespace VoiceTools
