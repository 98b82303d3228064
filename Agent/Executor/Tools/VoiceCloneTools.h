#pragma once
// The agent's tools on the creator's own voice (VoiceCloneTools.cpp):
//
//   "isolate_voice_on_clip"  frees the speech of one audio item from
//                            background sound through the enhancement store
//                            (EnhanceTakes): the item keeps its timing, a
//                            card opens under the reply; "studio" true also
//                            starts the re-render through the project's
//                            cloned voice (the last voice profile)
//
// Undo: the swap of the clean voice into the item is one step, made through
// EditTools::Edit, so a call stopped before it lands writes nothing; the
// excerpt and the isolation request stop with the call.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/ToolBodies.h"

#include <QString>

namespace VoiceCloneTools {

void registerBodies(ToolBodies::Table& table);  // "isolate_voice_on_clip"

inline const QString kClipIdRequired = QStringLiteral("clipId required");
inline const QString kVideoClip = QStringLiteral(
    "That's a video clip \u2014 run separate_audio first, then isolate the audio item.");

}  // namespace VoiceCloneTools
