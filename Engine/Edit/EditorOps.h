#pragma once
// Timeline edit operations. Every change the user, the agent or an outside
// agent makes to the timeline goes through this namespace. Three forms:
//  - store-level operations take the ProjectStore last: they read `state`,
//    refuse (false / nullopt / empty) without touching the store, or run
//    exactly one `mutate` (one undo step; `splitAllTracks` is the exception,
//    one step per item cut);
//  - state functions take the document last, in-out, and record nothing;
//  - queries read a document value and change nothing.
// Operations never throw and produce no messages: requests are cut back
// silently to what neighbours, source media, locks and minimum lengths allow.
// Times are timeline seconds unless a comment says source seconds. Edits
// only produce track numbers 0 to 7.

#include "Engine/Model/ProjectState.h"
#include "Engine/Project/DocumentQueries.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>

class ProjectStore;

namespace EditorOps {

// The occupied interval of one item on a track, in timeline seconds.
using Span = DocumentQueries::Span;

enum class DropMode { overwrite, insert };
enum class TrimEdge { leading, trailing };

// How an edit treats the magnetic primary track. The edits that pack track 0
// take it from their caller (the editor's magnet setting, or the agent's
// tool context); there is no process-wide switch.
struct PackOptions {
  bool magnetic = false;  // track 0 closes its own gaps after the edit
};

// ---- Link groups and legality ------------------------------------------

// The id with every video and audio clip sharing its link id.
QSet<QUuid> linkedIDs(const QUuid& id, const ProjectState& state);
// Sound start minus picture start of the item's linked pair, if any.
std::optional<double> linkOffset(const QUuid& id, const ProjectState& state);
// Gives both clips a fresh shared link id. Locks are not tested.
bool link(const QUuid& videoID, const QUuid& audioID, ProjectStore& store);
// Dissolves the item's whole group; refuses an item in no group of two.
bool unlink(const QUuid& id, ProjectStore& store);

// A start near `proposed`, never below 0, avoiding the spans one by one in
// the order given. A later push is not re-tested against earlier spans, so
// the answer can overlap a span it passed (asked for 9 s with length 1
// between [0, 10) and [10.5, 20), it gives 9.5): no placement uses it on its
// own; it is the first step of nearestFreeStart.
double legalStart(double proposed, double duration, const QList<Span>& spans);
// The start every placement uses (moves, library drops, titles, captions,
// motion clips, the agent's placing tools): the start nearest `proposed`
// (raised to 0) at which `duration` overlaps none of the spans, so a
// placement never leaves an overlap the timeline checker flags. It is
// legalStart's answer whenever that overlaps nothing (then it is already
// the nearest such start, a tie going earlier); otherwise the nearest edge
// of a gap the item fits in, the end of everything always fitting (20 in
// the example above). Spans in any order. O(n), O(n log n) when the
// one-pass answer overlaps.
double nearestFreeStart(double proposed, double duration, const QList<Span>& spans);
// First unlocked audio track from `from` (at most 8) to 7 free over the
// span; 7 when none is.
int freeAudioTrack(double start, double duration, int from, const ProjectState& state);

// ---- Transitions and markers -------------------------------------------

// Places (or re-times) a transition at the cut after the clip; refuses when
// no clip on its track starts within 0.02 s of its end. Locks ignored.
bool addTransition(const QUuid& afterClipID, double duration, ProjectStore& store);
bool removeTransition(const QUuid& id, ProjectStore& store);
// The index of the first marker (in `markers` order) within 0.05 s of `t`,
// the one addMarker would remove; -1 when none.
qsizetype markerNear(const ProjectState& state, double t);
// Adds a marker at max(t, 0), or removes the first marker within 0.05 s.
// Returns the id of the marker added or removed.
QUuid addMarker(double t, const QString& name, ProjectStore& store);
// Drops every transition whose cut no longer exists on its track.
void pruneOrphanTransitions(ProjectState& state);

// ---- Magnetic primary track --------------------------------------------

// Lays track 0 end to end from 0 (with linked sounds and transitions at its
// cuts) when `options.magnetic` is set; never when track 0 is locked. The
// edits below that take PackOptions end with this pass.
void packPrimary(ProjectState& state, PackOptions options = {});

// ---- Moves and cuts ------------------------------------------------------

// Moves one item to nearestFreeStart of `toStart` among the target track's
// other items (video and motion clips, or the lane's sounds), on
// `toTrack` (nullopt keeps the track; clamped into 0...7). Refuses a locked
// item; its linked partner follows unless the partner's track is locked.
bool moveClip(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store,
              PackOptions pack = {});
bool moveMotion(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store,
                PackOptions pack = {});
bool moveAudio(const QUuid& id, double toStart, std::optional<int> toTrack, ProjectStore& store);

// Cuts a video clip (and its group's first sound under the cut) at `at`.
// Refused within 0.05 s of source from either end. Locks are not tested.
bool splitVideoClip(const QUuid& id, double at, ProjectStore& store);
// Returns the id of the new right half.
std::optional<QUuid> applySplitVideo(const QUuid& id, double at, ProjectState& state);
// Cuts a motion clip; both halves at least 0.25 s. Locks are not tested.
bool splitMotionClip(const QUuid& id, double at, ProjectStore& store);
// Cuts the topmost video or motion item under `at`; a locked top item blocks.
bool splitClip(double at, ProjectStore& store);
// Cuts a sound, or its unlocked linked picture under `at` (taking the sound).
bool splitAudio(const QUuid& id, double at, ProjectStore& store);
// Cuts every unlocked item under `at`, one undo step per cut.
bool splitAllTracks(double at, ProjectStore& store);

// ---- Trims and rolls -----------------------------------------------------
// Each returns the distance the edge moved on the timeline (positive =
// later). Every video or audio trim leaves at least 0.1 s of source.

// `sourceLength` (seconds of the whole media; trailing edge only) may be
// absent. The linked sound follows when it plays the same file and its
// track is not locked.
double applyTrim(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                 std::optional<double> sourceLength, ProjectState& state);
double applyAudioTrim(const QUuid& itemID, TrimEdge edge, double deltaSeconds,
                      std::optional<double> sourceLength, ProjectState& state);
// Motion clips stay within 0.5 s to 60 s; the head keeps its content in place.
double applyMotionResize(const QUuid& id, TrimEdge edge, double deltaSeconds, ProjectState& state);
// Moves the cut after `outgoingID` by `delta`, all or nothing. `sourceLimits`
// maps media to its length in seconds; a missing entry means no limit.
bool rollCut(const QUuid& outgoingID, double delta, ProjectState& state,
             const QHash<QUrl, double>& sourceLimits = {});

// ---- Ripple --------------------------------------------------------------

// Moves every unlocked item at or after `after` (and transitions, markers,
// in/out points, legacy overlays) by `by`. A leftward ripple is limited on
// every unlocked track so that nothing is pushed into the item before it.
// Returns the distance applied (0 when nothing moved).
double ripple(double after, double by, const QSet<QUuid>& excluding, ProjectState& state);
// A trim of a video clip followed by a ripple of everything after it. When
// other tracks hold the ripple back, the trim is cut back to match, so the
// result is always the distance both the clip's length and the later items
// actually moved.
double applyRippleTrim(const QUuid& clipID, TrimEdge edge, double deltaSeconds,
                       std::optional<double> sourceLength, ProjectState& state);

// ---- Overwrite and insert placement ------------------------------------

// Moves the group (ids already expanded to link groups) by the offsets and
// lands it in `mode`. False, with nothing changed, when no unlocked item
// remains in the group.
bool applyDrop(const QSet<QUuid>& ids, double deltaSeconds, int videoTrackDelta,
               int audioTrackDelta, DropMode mode, ProjectState& state, PackOptions pack = {});
// Frees the spans of one video track of video and motion clips (except
// `excluding`): covered items go, others are cut back or split around.
void clearVideoRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state);
void clearAudioRange(const QList<Span>& spans, qint64 track, const QSet<QUuid>& excluding,
                     ProjectState& state);
// Splits every unlocked item crossing `at` and pushes everything from there
// later by `by` (> 0).
void insertSplitAndRipple(double at, double by, const QSet<QUuid>& excluding, ProjectState& state);

}  // namespace EditorOps
