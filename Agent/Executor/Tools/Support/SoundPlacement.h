#pragma once
// Where a placing tool lays a sound or finds a free video track: the audio
// path of "add_media_to_timeline", the generated sounds and voice-overs
// ("generate_music", "generate_sfx", the voice tools) and the motion tools'
// track. A sound goes to the first unlocked lane from "track" up to A8 free
// over its span at the asked time (EditorOps::openAudioTrack), at the
// nearest free start there; with no such lane nothing is placed and the
// answer is an error.
//
// Thread contract: main thread.

#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/MediaAsset.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace PlacementTools {

inline constexpr qint64 kLastTrack = 7;
inline constexpr double kShortestRange = 0.1;  // seconds of source a placement uses at least

// The audio items' spans on one lane, in document order.
QList<EditorOps::Span> laneSpans(const ProjectState& state, qint64 lane);
// A new audio item of `a`'s source range [s, s + d) at `start` on `lane`.
AudioClip soundOf(const MediaAsset& a, double s, double d, double start, qint64 lane);
// "track" (integer part), else `fallback`, held to 0...kLastTrack.
qint64 trackInput(const QJsonObject& input, qint64 fallback);
// The start and length of `a` a placement uses: "sourceStartSec" and
// "sourceDurationSec" within the file, at least kShortestRange long.
std::pair<double, double> sourceRange(const MediaAsset& a, const QJsonObject& input);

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
