#pragma once
// The agent's music and sound-effect tools (MusicSoundTools.cpp):
//
//   "analyze_audio"   the beat grid of a library asset or a file on disk,
//                     written onto the asset (bpm, first downbeat) as one
//                     undo step
//   "generate_music"  a music bed from a producer's brief through the sound
//                     studio, imported into the library and, with
//                     "atSeconds", laid on an open audio lane as an
//                     audition: trimmed to the window, faded, under speech,
//                     provisional, with a music take group for the card
//   "generate_sfx"    one sound effect, imported and, with "atSeconds",
//                     placed whole at its level as an ordinary clip
//
// Undo: the import of a new file is one step; a placement and the tool's
// write on the placed clip are one more (a placement that fails records
// none). Every write goes through EditTools::Edit, so a call abandoned by
// Stop or its watchdog writes nothing after its cancel; the sound studio's
// request is cancelled with the call.
//
// Thread contract: main thread; the beat analysis runs on the thread pool
// (SoundAnalysisPort's beatGrid).

#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Model/ProjectState.h"

#include <QString>

#include <functional>
#include <optional>

class StyleProfileStore;

namespace MusicSoundTools {

void registerTools(ToolBodies::Table& table);  // "analyze_audio", "generate_music",
                                               // "generate_sfx"

// The music side of the active look: its brief and its tempo.
struct LookMusic {
  std::optional<QString> brief;
  std::optional<double> bpm;
  bool operator==(const LookMusic&) const = default;
};
// The active look's music in `looks`, or nothing (no look, or a look id
// that names no saved look). Asked only while the project names a look.
std::optional<LookMusic> savedLookMusic(const ProjectState& state, const StyleProfileStore& looks);
// What gives the active look's music: generate_music reads savedLookMusic
// over its call's look store (ReferenceTools::store).
using LookMusicReader = std::function<std::optional<LookMusic>(const ProjectState&)>;

// The brief as sent and kept as the take group's base prompt: `prompt`
// with, in this order, ". Brand sound: <the brand kit's music style>",
// ". Reference sound: <the look's brief>" and ". Around <the look's tempo,
// rounded> bpm." (only above 40 bpm), each only when the prompt as extended
// so far does not already contain it ("bpm" for the tempo), in any case.
// `lookMusic` is asked only while the project names a look.
QString extendedPrompt(const QString& prompt, const ProjectState& state,
                       const LookMusicReader& lookMusic);

}  // namespace MusicSoundTools
