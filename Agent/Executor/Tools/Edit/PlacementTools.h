#pragma once
// "get_media_library" pages through the project's media library;
// "add_media_to_timeline" lays one library item (or a range of it) on the
// timeline as one undo step:
//
//   item kind   condition                       becomes
//   sound       has sound, no picture           an audio item on a free lane
//   still       otherwise, an image             an overlay motion clip (one image layer)
//   picture     everything else                 a video clip, with a linked audio item
//                                               when the file also has sound
//
// The placement reports where the item landed in the document, after the
// magnetic primary track packed it. A picture's sound goes only to an
// unlocked lane free over the clip's span; without one it stays in the clip
// (unmuted, unlinked) and the result says so. A sound goes to the first
// unlocked lane from "track" up to A8 free over its span at the asked time
// (EditorOps::openAudioTrack), at the nearest free start there; with no
// such lane nothing is placed and the answer is an error.
//
// Thread contract: main thread; synchronous bodies.

#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundPlacement.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace PlacementTools {

// `freeVideoTrack`, `PlacedSound`, `placeSound` and `placeGeneratedSound`,
// which the generation and motion tools place with too: Support/SoundPlacement.h.

}  // namespace PlacementTools
