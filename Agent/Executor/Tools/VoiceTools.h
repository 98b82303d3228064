#pragma once
// The agent's voice-over tool (VoiceTools.cpp):
//
//   "generate_voiceover"  one line of narration spoken in a known voice,
//                         read again at a fitted pace when it misses its
//                         window by more than 15 %, imported into the
//                         library and, with "atSeconds", laid on an open
//                         audio lane as an audition: level, 0.05 s fades,
//                         provisional, with a narration take group for the
//                         card
//
// Undo: the import of a new file is one step; the placement and the
// voice-over's settings one more (a placement that fails records none).
// Every write goes through EditTools::Edit, so a call abandoned by Stop or
// its watchdog writes nothing after its cancel; the speech request is
// cancelled with the call.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Generation/QorVoices.h"
#include "Engine/Model/ProjectState.h"
#include "Engine/Model/VoiceProfile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace VoiceTools {

void registerBodies(ToolBodies::Table& table);  // "generate_voiceover"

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
};
// The sources of a document: its voice profiles, the learned voices
// (VoiceRegistry::shared(), first the user's current one) and the stock
// voices.
VoiceSources documentVoices(const ProjectState& state);
// The sources a call reads: documentVoices unless a test replaced it.
std::function<VoiceSources(const ProjectState&)>& voiceSources();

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
// there is none.
VoiceChoice chooseVoice(const std::optional<QString>& asked, const VoiceSources& sources);

// The pace of a second read of a line whose first read took `seconds`,
// when it misses the window `target` (counted only above 1 s) by more than
// 15 %: seconds / target held to 0.7...1.2. None when the read fits, the
// window is absent or too short, or the read has no length.
std::optional<double> fittedSpeed(std::optional<double> target, double seconds);
// The note for a final read of `seconds` that still misses `target` by more
// than 15 %; none when it lands.
std::optional<QString> fitNote(std::optional<double> target, double seconds);

}  // namespace VoiceTools
