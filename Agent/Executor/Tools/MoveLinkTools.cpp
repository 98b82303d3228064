// "move_clip", "separate_audio", "link_clips" and "unlink_clip": each one
// store-level edit operation, one undo step when it changes something and
// none when it refuses.
//
// A strict move of a video clip is tried on a scratch copy of the document
// first, so a refused strict move changes neither the document nor the undo
// and redo histories.

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace MoveLinkTools {

namespace {

using ToolOutput::decimalText;
using ToolOutput::r3;

constexpr double kLandingTolerance = 0.01;  // seconds a landing may differ unreported

ToolResult json(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }
ToolResult error(const QString& text) { return json(ToolOutput::error(text)); }

QString clampNote(double clampedBy, double requested) {
  return QStringLiteral("Clamped ") + decimalText(clampedBy) +
         QStringLiteral("s from the requested ") + decimalText(r3(requested)) +
         QStringLiteral("s — the spot was occupied.");
}

ToolResult moveSound(const EditTools::Edit& edit, ProjectStore& store, const QUuid& id, double to,
                     std::optional<int> track) {
  if (!edit.run(store, [&](ProjectStore& s) { return EditorOps::moveAudio(id, to, track, s); }))
    return error("Audio item is locked");
  const AudioClip& a = store.state().audio.at(store.state().audio.indexOfId(id));
  QJsonObject result{{"ok", true},
                     {"timelineStart", r3(a.timelineStart)},
                     {"track", ToolOutput::audioTrackLabel(a.track)}};
  QString note;
  if (std::abs(a.timelineStart - to) > kLandingTolerance) {
    const double clampedBy = r3(std::abs(a.timelineStart - to));
    result.insert("clampedBy", clampedBy);
    note = clampNote(clampedBy, to);
  }
  if (a.linkID) {
    if (!note.isEmpty()) note += u' ';
    note += QStringLiteral(
        "Its linked picture moved with it; unlink_clip first to move the sound alone.");
  }
  if (!note.isEmpty()) result.insert("note", note);
  return json(result);
}

ToolResult moveMotionClip(const EditTools::Edit& edit, ProjectStore& store, const QUuid& id,
                          double to, std::optional<int> track, EditorOps::PackOptions pack) {
  if (!edit.run(store,
                [&](ProjectStore& s) { return EditorOps::moveMotion(id, to, track, s, pack); }))
    return error("Motion clip is locked");
  const MotionClip& m = store.state().motions.at(store.state().motions.indexOfId(id));
  return json({{"ok", true},
               {"timelineStart", r3(m.timelineStart)},
               {"track", ToolOutput::videoTrackLabel(m.track)}});
}

// Where moveClip would put the clip, worked out on a scratch store.
std::optional<VideoClip> trialMove(const ProjectState& state, const QUuid& id, double to,
                                   std::optional<int> track, EditorOps::PackOptions pack) {
  ProjectStore scratch;
  scratch.load(state);
  if (!EditorOps::moveClip(id, to, track, scratch, pack)) return std::nullopt;
  return scratch.state().clips.at(scratch.state().clips.indexOfId(id));
}

ToolResult moveVideoClip(const EditTools::Edit& edit, ProjectStore& store, const QUuid& id,
                         double to, std::optional<int> track, bool strict,
                         EditorOps::PackOptions pack) {
  const ProjectState& state = store.state();
  const qint64 i = state.clips.indexOfId(id);
  if (i < 0) return error("No clip, audio item, or motion clip with that id");
  const VideoClip& clip = state.clips.at(i);
  if (DocumentQueries::isItemLocked(state, id))
    return error(QStringLiteral("Track ") + ToolOutput::videoTrackLabel(clip.track) +
                 QStringLiteral(" is locked"));
  if (strict) {
    const std::optional<VideoClip> landed = trialMove(state, id, to, track, pack);
    if (landed && std::abs(landed->timelineStart - to) > kLandingTolerance) {
      const double nearest = r3(landed->timelineStart);
      return json(
          {{"error", QStringLiteral("Occupied: ") + clip.name +
                         QStringLiteral(" could not start at ") + decimalText(r3(to)) +
                         QStringLiteral("s (nearest legal spot was ") + decimalText(nearest) +
                         QStringLiteral("s). Nothing was moved.")},
           {"nearestLegalStart", nearest},
           {"hint", "Open a gap first with insert_at, or ripple_delete what is in the way."}});
    }
  }
  if (!edit.run(store,
                [&](ProjectStore& s) { return EditorOps::moveClip(id, to, track, s, pack); }))
    return error("No clip, audio item, or motion clip with that id");
  const VideoClip& moved = store.state().clips.at(store.state().clips.indexOfId(id));
  QJsonObject result{{"ok", true},
                     {"timelineStart", r3(moved.timelineStart)},
                     {"track", ToolOutput::videoTrackLabel(moved.track)}};
  const double d = std::abs(moved.timelineStart - to);
  if (d > kLandingTolerance) {
    result.insert("clampedBy", r3(d));
    result.insert("note",
                  clampNote(r3(d), to) + QStringLiteral(" Pass strict:true to fail instead."));
  }
  return json(result);
}

QCoro::Task<ToolResult> moveClip(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<QUuid> id = ToolInput::id(input, "clipId");
  const std::optional<double> to = ToolInput::number(input, "toSeconds");
  if (!id || !to) co_return error("clipId and toSeconds required");
  std::optional<int> track;
  // Any track beyond 0...7 lands on the nearest end; int keeps that meaning.
  if (const auto t = ToolInput::integer(input, "toTrack"))
    track = int(std::clamp<qint64>(*t, INT_MIN, INT_MAX));
  const bool strict = ToolInput::boolean(input, "strict") == true;
  ProjectStore& store = *context.store;
  const ProjectState& state = store.state();
  if (state.audio.indexOfId(*id) >= 0) co_return moveSound(edit, store, *id, *to, track);
  const EditorOps::PackOptions pack{.magnetic = context.magnetic};
  if (state.motions.indexOfId(*id) >= 0)
    co_return moveMotionClip(edit, store, *id, *to, track, pack);
  co_return moveVideoClip(edit, store, *id, *to, track, strict, pack);
}

QCoro::Task<ToolResult> separateAudio(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<QUuid> id = ToolInput::id(input, "clipId");
  if (!id) co_return error("clipId required");
  switch (edit.run(*context.store,
                   [&](ProjectStore& s) { return EditorOps::separateAudioToOpenTrack(*id, s); })) {
    case EditorOps::SeparateSound::separated:
      co_return json({{"ok", true}});
    case EditorOps::SeparateSound::refused:
      co_return error("Clip not found or already muted");
    case EditorOps::SeparateSound::retimed:
      co_return error(
          "That clip does not play at normal speed, so its sound stays in the clip (a separate "
          "sound plays at normal speed and would drift from the picture). Set its speed to 1 "
          "first, or leave the sound in the clip.");
    case EditorOps::SeparateSound::noOpenTrack:
      co_return error(
          "No unlocked audio track is free under that clip, so its sound was not separated. "
          "Unlock a track or clear one first.");
  }
  co_return error("Clip not found or already muted");
}

QCoro::Task<ToolResult> linkClips(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<QUuid> video = ToolInput::id(input, "videoClipId");
  const std::optional<QUuid> audio = ToolInput::id(input, "audioItemId");
  if (!video || !audio) co_return error("videoClipId and audioItemId required");
  if (!edit.run(*context.store,
                [&](ProjectStore& s) { return EditorOps::link(*video, *audio, s); }))
    co_return error("Video clip or audio item not found");
  co_return json(
      {{"ok", true}, {"note", "Linked: they now select, move, split, and delete together."}});
}

QCoro::Task<ToolResult> unlinkClip(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  if (edit.cancelled()) co_return json(EditTools::stoppedError());
  const std::optional<QUuid> id = ToolInput::id(input, "clipId");
  if (!id) co_return error("clipId required");
  if (!edit.run(*context.store, [&](ProjectStore& s) { return EditorOps::unlink(*id, s); }))
    co_return error("That item isn't linked to anything");
  co_return json(
      {{"ok", true}, {"note", "The pair now moves, splits, and deletes independently."}});
}

}  // namespace

void registerBodies(ToolBodies::Table& table) {
  table.insert("move_clip", moveClip);
  table.insert("separate_audio", separateAudio);
  table.insert("link_clips", linkClips);
  table.insert("unlink_clip", unlinkClip);
}

}  // namespace MoveLinkTools
