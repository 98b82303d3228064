#pragma once
// Timeline edits built on the moves, trims, ripple and placement of
// EditorOps.h: delete and ripple delete, gaps, nudge, extend edit, scene
// split, labels, mute, speed, separated sound, paste and duplicate. The
// forms and rules of EditorOps.h hold here: store-level operations read the
// store's document, refuse without touching the store, or make exactly one
// `mutate` (one undo step); state functions record nothing. Main thread only.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Model/ClipLabel.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QUuid>

#include <optional>

class ProjectStore;

namespace EditorOps {

// ---- Delete, gaps, nudge and extend edit ---------------------------------

// The result of a ripple delete.
struct RippleReport {
  // The deleted items' spans (start, end), merged and sorted by start.
  QList<QPair<double, double>> removedSpans;
  double removedSeconds = 0;  // total length of removedSpans
  // Total distance later items actually moved left: less than
  // removedSeconds where items on other tracks held the ripple back.
  double movedLeftSeconds = 0;
  bool operator==(const RippleReport&) const = default;
};

// The ids with every id linked to them, minus the items on locked tracks.
// Ids naming no item stay in the set.
QSet<QUuid> workingSet(const QSet<QUuid>& ids, const ProjectState& state);

// Removes the working set; gaps stay open (track 0 closes its own under the
// magnet). False, with nothing recorded, when no item of the set exists.
bool deleteItems(const QSet<QUuid>& ids, ProjectStore& store, PackOptions pack = {});
// Deletes and closes the freed time on every unlocked track, span by span
// from the last. nullopt, with nothing recorded, when no item of the set exists.
std::optional<RippleReport> rippleDeleteMeasured(const QSet<QUuid>& ids, ProjectStore& store,
                                                 PackOptions pack = {});
// Closes the gap of video track `track` around `at` by pulling everything
// after it left. True when later items moved; false, with nothing
// recorded, when there is no gap or nothing can move.
bool closeGap(double at, int track, ProjectStore& store);
// Moves the working set by `bySeconds` (signed), cut back to the room every
// item has on its track, time 0 included. False when the room left is not
// above 0.0005 s or no item of the set exists.
bool nudge(const QSet<QUuid>& ids, double bySeconds, ProjectStore& store, PackOptions pack = {});
// Moves the clip's edit point nearest the playhead onto it: a roll when a
// clip meets that edge, else a trim. `sourceLength` is the length of the
// clip's media in seconds when known. True when the edit point moved by
// more than 0.001 s; nothing is recorded when it cannot move at all.
bool extendEdit(const QUuid& clipID, double toPlayhead, std::optional<double> sourceLength,
                ProjectStore& store, PackOptions pack = {});

// ---- Scene split and clip settings ---------------------------------------
// Locks are not tested by these, except by separateAudio.

// Replaces a motion clip of two or more scenes by one clip per scene, plus
// one backdrop clip for the layers outside the scenes. Does nothing when
// the clip is missing or has fewer than two scenes.
void splitMotionIntoScenes(const QUuid& id, ProjectStore& store);
// Sets the label of every video, audio and motion clip in `ids` (no link
// expansion). False for an empty set.
bool setLabel(const QSet<QUuid>& ids, ClipLabel label, ProjectStore& store);
// Flips `isMuted` of the video clip, else the audio clip, with the id.
bool toggleMute(const QUuid& id, ProjectStore& store);
// Flips the mute of each clip among `ids` as one clip, in one undo step: a
// video clip with a linked sound flips the sound's (the sound is what plays
// while the picture's own stays muted), so a selected pair flips once;
// other video and audio clips flip their own. False, with nothing recorded,
// when `ids` names no video or audio clip.
bool toggleMuteAsClips(const QSet<QUuid>& ids, ProjectStore& store);
// Only 0.05 < speed <= 16. The clip keeps its start and source range; a
// longer clip pushes later items right, a shorter one leaves its gap. Any
// speed but 1 folds a same-file linked sound back into the clip.
bool setSpeed(const QUuid& id, double speed, ProjectStore& store, PackOptions pack = {});
// Folds the clip's linked sound into it when the sound plays the same file
// and its track is unlocked: the clip takes the sound's volume, gain in dB,
// fades and mute (and its label when the clip has none), drops its link
// id, and the sound goes. `clipIndex` must be a valid index into `clips`.
void mergeLinkedAudioForRetime(int clipIndex, ProjectState& state);
// Moves the clip's sound into a new audio clip on audio track 0, linked to
// the clip, and mutes the clip. Refuses a missing, muted or locked clip.
bool separateAudio(const QUuid& clipID, ProjectStore& store);

// ---- Paste and duplicate ---------------------------------------------------

// Places copies of the given items at `atPlayhead`, keeping their distances;
// the lowest video clip lands on the document's target video track when
// tracks 0...7 allow. Copies get fresh ids and, pair by pair, fresh link
// ids. Returns the new ids: videos, then sounds, then motion clips, each in
// start order; empty, with nothing recorded, when all three lists are empty.
QList<QUuid> pasteAll(const QList<VideoClip>& videos, const QList<AudioClip>& audio,
                      const QList<MotionClip>& motions, double atPlayhead, DropMode mode,
                      ProjectStore& store, PackOptions pack = {});
// Copies the dragged items (expanded to link groups, locked items left out)
// in place and drops the copies by the offsets in `mode`. Returns the new
// ids; empty, with nothing recorded, when nothing can be copied.
QList<QUuid> duplicateDrop(const QSet<QUuid>& ids, double deltaSeconds, int videoTrackDelta,
                           int audioTrackDelta, DropMode mode, ProjectStore& store,
                           PackOptions pack = {});

}  // namespace EditorOps
