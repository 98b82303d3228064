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
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace PlacementTools {

// The first video track from `from` up to 7 that is unlocked and holds no
// video or motion clip over [start, start + duration) (strict comparisons,
// motion clips at least 0.2 s long); 7 when none is, or when `from` is 8.
int freeVideoTrack(int from, double start, double duration, const ProjectState& state);

// Where a sound landed, or why it did not.
struct PlacedSound {
  std::optional<QString> error;  // set: nothing was placed
  QUuid clipID;                  // the new audio clip
  int lane = 0;                  // 0-based audio track
  double start = 0;              // timeline seconds
};

// The audio path of "add_media_to_timeline" as a change of `state`: lays
// `asset`'s sound (the range "sourceStartSec"/"sourceDurationSec" of
// `input`, whole by default) from "atSeconds" (default the end of V1) on
// the first open lane from "track" (0-based, held to 0...7). With no open
// lane `state` is left as it was and the error says so. Callers that
// change the placed clip further do it in the same change, so the
// placement and their write are one undo step.
PlacedSound placeSound(ProjectState& state, const MediaAsset& asset, const QJsonObject& input);

// A generated sound placed and finished in one undo step: `placeSound`, then,
// when it landed, `finish` (its level, fades, trim, provisional mark) on the
// placed clip, both in one `edit` of `store`. nullopt when the call was
// cancelled and nothing changed.
std::optional<PlacedSound> placeGeneratedSound(
    const EditTools::Edit& edit, ProjectStore& store, const MediaAsset& asset,
    const QJsonObject& input, const std::function<void(ProjectState&, const QUuid&)>& finish);

}  // namespace PlacementTools
