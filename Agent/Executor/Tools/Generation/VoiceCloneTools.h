#pragma once
// The agent's tools on the creator's own voice (VoiceCloneTools.cpp):
//
//   "isolate_voice_on_clip"  frees the speech of one audio item from
//                            background sound through the enhancement store
//                            (EnhanceTakes): the item keeps its timing, a
//                            card opens under the reply; "studio" true also
//                            starts the re-render through the project's
//                            cloned voice (the last voice profile)
//   "clone_voice_from_clip"  after the owner's yes (the consent card, asked
//                            only without a stored yes), the cleanest
//                            stretch of speech in the clip's whole file
//                            (else the clip's range, up to 90 s), isolated,
//                            cloned as a new voice or added to the learned
//                            one; the project's voice profile and the
//                            learned-voice registry with its kept sample. A
//                            fully learned voice (150 s) is only attached:
//                            nothing is cut or sent
//
// A no on the card through "clone_voice_from_clip" is remembered on the
// consent gate (VoiceConsent::cloneDeclined): every later call answers the
// decline without a card until the application quits, unless a yes is
// stored meanwhile. Never stored.
//
// Undo: the swap of the clean voice into the item is one step, made through
// EditTools::Edit, so a call stopped before it lands writes nothing; the
// excerpt and the isolation request stop with the call. A new voice's
// profile is one step too, written before the registry, so a clone call
// stopped before it lands writes neither; its requests stop with the call.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace VoiceCloneTools {

void registerTools(ToolBodies::Table& table);  // "isolate_voice_on_clip",
                                               // "clone_voice_from_clip"

inline const QString kClipIdRequired = QStringLiteral("clipId required");
inline const QString kVideoClip = QStringLiteral(
    "That's a video clip \u2014 run separate_audio first, then isolate the audio item.");

}  // namespace VoiceCloneTools
