// "move_clip", "separate_audio", "link_clips" and "unlink_clip": each one
// store-level edit operation, one undo step when it changes something and
// none when it refuses.
//
// A strict move of a video clip is tried on a scratch copy of the document
// first, so a refused strict move changes neither the document nor the undo
// and redo histories.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Project/ProjectStore.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace MoveLinkTools {

namespace {

using ToolOutput::json;

using ToolOutput::decimalText;
using ToolOutput::r3;

constexpr double kLandingTolerance = 0.01;  // seconds a landing may differ unreported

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

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "move_clip",
          R"(Moves any timeline item (video clip, audio item, or text or motion clip, by its own id) to a new start, and optionally to another track of its kind. Linked pairs move together: moving the picture moves its sound, and the reverse. Call unlink_clip first when only one half should move. Placement is clamped so that items on one track never overlap.)",
          {string("clipId", R"(The item id: a video clip, audio item, or motion/text clip)"),
           number("toSeconds", R"(New timeline start)"),
           number(
               "toTrack",
               R"(0-based track index on that item's kind of track (video: 0 = V1; audio: 0 = A1). Omit to stay.)")},
          {"clipId", "toSeconds"}),
      {.body = moveClip,
       .chipLabel = withSeconds("toSeconds", "Moving a clip to ", "Moving a clip")});
  table.add(
      tool(
          "separate_audio",
          R"(Detaches a video clip's embedded audio onto an audio track as a linked item: the video mutes, and the pair still moves together. Imported video already arrives this way; use this only for clips that still carry embedded audio.)",
          {string("clipId", R"(Video clip id)")}, {"clipId"}),
      {.body = separateAudio, .chipLabel = fixed("Separating the audio")});
  table.add(
      tool(
          "link_clips",
          R"(Links a video clip and an audio item so they select, move, split and delete as one. Use it after building a synced pair: b-roll married to a voice-over take, re-linking after an unlink, or syncing separately recorded audio.)",
          {string("videoClipId", R"(Video clip id)"), string("audioItemId", R"(Audio item id)")},
          {"videoClipId", "audioItemId"}),
      {.body = linkClips});
  table.add(
      tool(
          "unlink_clip",
          R"(Breaks the link between a video clip and its audio item; either id may be given. Afterwards they move, split and delete independently. Required before J/L cuts (split edits), audio replacement, or sliding audio against picture.)",
          {string("clipId", R"(Video clip id or audio item id)")}, {"clipId"}),
      {.body = unlinkClip});
}

}  // namespace MoveLinkTools
