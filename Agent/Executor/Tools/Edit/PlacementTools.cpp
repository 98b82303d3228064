// "get_media_library" and "add_media_to_timeline".

#include "Agent/Executor/Tools/Edit/PlacementTools.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/SoundPlacement.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>

#include <algorithm>

namespace PlacementTools {

namespace {

using ToolOutput::json;

using ToolOutput::decimalText;
using ToolOutput::r3;

constexpr qint64 kPageSize = 50;
constexpr double kShortestStill = 0.5;  // seconds a still lasts at least
constexpr double kDefaultStill = MediaImport::kDefaultStillSeconds;  // unless asked
constexpr double kStillSizeRel = 0.35;  // a still's width, fraction of the frame

bool keptByFilter(const MediaAsset& a, const std::optional<QString>& filter) {
  if (!filter) return true;
  if (*filter == u"video") return a.hasVideo;
  if (*filter == u"audio") return a.hasAudio && !a.hasVideo && !a.isImage;
  if (*filter == u"image") return a.isImage;
  return true;
}

QJsonObject assetEntry(const MediaAsset& a,
                       const std::optional<EditToolServices::FootageNote>& note) {
  QJsonObject o{{"id", uuidText(a.id)}, {"name", a.name}, {"durationSeconds", r3(a.duration)}};
  if (a.isImage) o.insert("isImage", true);
  if (!a.hasVideo && a.hasAudio) o.insert("audioOnly", true);
  if (a.width && a.height)
    o.insert("resolution", QString::number(*a.width) + u'x' + QString::number(*a.height));
  if (a.fps) o.insert("fps", *a.fps);
  if (a.bpm) o.insert("bpm", r3(*a.bpm));
  if (note) {
    o.insert("hasNotes", true);
    if (note->editingPriority) {
      o.insert("indexed", true);
      o.insert("priority", *note->editingPriority);
    }
  }
  return o;
}

QCoro::Task<ToolResult> getMediaLibrary(ToolContext context, QJsonObject input) {
  const ProjectState state = context.store->state();
  const qint64 offset = std::max<qint64>(0, ToolInput::integer(input, "offset").value_or(0));
  const qint64 limit =
      std::clamp<qint64>(ToolInput::integer(input, "limit").value_or(kPageSize), 1, kPageSize);
  const std::optional<QString> filter = ToolInput::text(input, "filter");
  const bool notesOnly = ToolInput::boolean(input, "notesOnly").value_or(false);
  const auto& readNote = ToolServices::of(context).editCaches.footageNote;

  QList<const MediaAsset*> kept;
  for (const MediaAsset& a : state.library) {
    if (!keptByFilter(a, filter)) continue;
    if (notesOnly && !readNote(a.url)) continue;
    kept.append(&a);
  }
  const qint64 total = kept.size();
  QJsonArray assets;
  // offset may be near the 64-bit limit: compare before adding.
  for (qint64 i = offset; i < total && i - offset < limit; ++i)
    assets.append(assetEntry(*kept[i], readNote(kept[i]->url)));
  QJsonObject result{{"total", total}, {"offset", offset}, {"assets", assets}};
  if (offset < total - limit)
    result.insert("note", QStringLiteral("More rows exist — call again with offset: ") +
                              QString::number(offset + limit) + u'.');
  co_return json(result);
}

ToolResult placeSoundTool(const EditTools::Edit& edit, ProjectStore& store, const MediaAsset& a,
                          const QJsonObject& input) {
  ProjectState next = store.state();
  const PlacedSound placed = placeSound(next, a, input);
  if (placed.error) return json(ToolOutput::error(*placed.error));
  if (!edit.commit(store, [&next](ProjectState& st) { st = std::move(next); }))
    return json(EditTools::stoppedError());
  return json({{"ok", true},
               {"audioItemId", uuidText(placed.clipID)},
               {"note", QStringLiteral("Sound placed on its own audio lane ") +
                            ToolOutput::audioTrackLabel(placed.lane) + QStringLiteral(" at ") +
                            decimalText(r3(placed.start)) + QStringLiteral("s.")}});
}

ToolResult placeStill(const EditTools::Edit& edit, const ToolContext& context, const MediaAsset& a,
                      const QJsonObject& input) {
  ProjectStore& store = *context.store;
  const ProjectState& state = store.state();
  const double d = std::max(kShortestStill,
                            ToolInput::number(input, "sourceDurationSec").value_or(kDefaultStill));
  const double playhead = context.playback ? context.playback->playheadOnGrid() : 0.0;
  const double at = ToolInput::number(input, "atSeconds").value_or(playhead);
  const qint64 first = trackInput(input, std::max<qint64>(0, state.videoTrackCount - 1));
  const int track = freeVideoTrack(int(first), at, d, state);
  if (state.lockedVideoTracks.contains(track))
    return json(ToolOutput::error(QStringLiteral("Track ") + ToolOutput::videoTrackLabel(track) +
                                  QStringLiteral(" is locked")));
  MotionLayer layer;
  layer.kind = MotionLayer::Kind::image;
  layer.assetId = uuidText(a.id);
  layer.colorHex = QStringLiteral("#F1ECE5");
  layer.x = 0.5;
  layer.y = 0.5;
  layer.sizeRel = kStillSizeRel;
  layer.scale = 1;
  layer.rotationDeg = 0;
  layer.opacity = 1;
  MotionClip clip;
  clip.name = a.name;
  clip.spec.durationSeconds = d;
  clip.spec.background = QStringLiteral("transparent");
  clip.spec.layers = {layer};
  clip.track = track;
  clip.timelineStart = EditorOps::nearestFreeStart(at, clip.duration(),
                                                   DocumentQueries::occupiedSpans(state, track));
  if (!edit.commit(store, [&](ProjectState& st) {
        if (st.videoTrackCount <= track) st.videoTrackCount = track + 1;
        st.motions.append(clip);
      }))
    return json(EditTools::stoppedError());
  return json(
      {{"ok", true},
       {"clipId", uuidText(clip.id)},
       {"track", ToolOutput::videoTrackLabel(track)},
       {"timelineStart", r3(clip.timelineStart)},
       {"note", QStringLiteral("Images become overlay motion clips (centered, 35% width, ") +
                    decimalText(r3(d)) +
                    QStringLiteral("s). Reposition/animate with update_motion_clip using "
                                   "this clipId.")}});
}

ToolResult placePicture(const EditTools::Edit& edit, ProjectStore& store, const MediaAsset& a,
                        const QJsonObject& input, double s, double d, EditorOps::PackOptions pack) {
  const ProjectState& state = store.state();
  const qint64 track = trackInput(input, 0);
  if (state.lockedVideoTracks.contains(track))
    return json(ToolOutput::error(QStringLiteral("Track ") + ToolOutput::videoTrackLabel(track) +
                                  QStringLiteral(" is locked")));
  const double at =
      ToolInput::number(input, "atSeconds").value_or(DocumentQueries::endOfTrack(state, track));
  VideoClip clip;
  clip.name = a.name;
  clip.sourceURL = a.url;
  clip.sourceStart = s;
  clip.sourceDuration = d;
  clip.track = track;
  clip.timelineStart =
      EditorOps::nearestFreeStart(at, d, DocumentQueries::occupiedSpans(state, track));
  std::optional<AudioClip> sound;
  bool soundLeftInClip = false;
  if (a.hasVideo && a.hasAudio) {
    // Never on a locked lane, never over other sound.
    if (const auto lane = EditorOps::openAudioTrack(clip.timelineStart, d, 0, state)) {
      const QUuid link = QUuid::createUuid();
      clip.isMuted = true;
      clip.linkID = link;
      sound = soundOf(a, s, d, clip.timelineStart, *lane);
      sound->linkID = link;
    } else {
      soundLeftInClip = true;
    }
  }
  if (!edit.commit(store, [&](ProjectState& st) {
        if (st.videoTrackCount <= track) st.videoTrackCount = track + 1;
        st.clips.append(clip);
        if (sound) {
          if (st.audioTrackCount <= sound->track) st.audioTrackCount = sound->track + 1;
          st.audio.append(*sound);
        }
        EditorOps::packPrimary(st, pack);
      }))
    return json(EditTools::stoppedError());
  // Where the clip is now, after the magnetic primary track packed it.
  const ProjectState& after = store.state();
  const qint64 i = after.clips.indexOfId(clip.id);
  const VideoClip& landed = i >= 0 ? after.clips.at(i) : clip;
  QJsonObject result{{"ok", true},
                     {"clipId", uuidText(clip.id)},
                     {"timelineStart", r3(landed.timelineStart)},
                     {"timelineEnd", r3(landed.timelineEnd())}};
  if (sound) {
    result.insert("linkedAudioItemId", uuidText(sound->id));
    result.insert("note", QStringLiteral("Audio placed on ") +
                              ToolOutput::audioTrackLabel(sound->track) +
                              QStringLiteral(", linked to the video."));
  } else if (soundLeftInClip) {
    result.insert("note", QStringLiteral("No unlocked audio track is free under the clip, so its "
                                         "sound was not placed on a lane of its own: it plays "
                                         "from the video clip (unmuted, unlinked)."));
  }
  return json(result);
}

QCoro::Task<ToolResult> addMediaToTimeline(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const ProjectState& state = context.store->state();
  const std::optional<QString> mediaId = ToolInput::idText(input, "mediaId");
  const MediaAsset* asset = nullptr;
  if (mediaId) {
    for (const MediaAsset& a : state.library)
      if (ToolInput::matchesIdText(*mediaId, a.id)) {
        asset = &a;
        break;
      }
  }
  if (!asset) co_return json(ToolOutput::error(QStringLiteral("No library asset with that id")));
  const MediaAsset a = *asset;  // the store's document changes below
  if (a.hasAudio && !a.hasVideo) co_return placeSoundTool(edit, *context.store, a, input);
  if (a.isImage) co_return placeStill(edit, context, a, input);
  const auto [s, d] = sourceRange(a, input);
  co_return placePicture(edit, *context.store, a, input, s, d, {.magnetic = context.magnetic});
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "get_media_library",
          R"(Pages through the media library in compact rows (id, name, duration, resolution, fps, bpm, hasNotes) with offset and limit, so hundreds of files can be browsed without dumping them all. get_project_state points here on big libraries. At most 50 rows per call.)",
          {number("offset", R"(Row to start from (default 0))"),
           number("limit", R"(Rows per page, max 50 (default 50))"),
           string("filter", R"(video | audio | image — omit for everything)"),
           boolean("notesOnly", R"(Only assets that already have footage notes)")}),
      {.body = getMediaLibrary, .readOnly = true});
  table.add(
      tool(
          "add_media_to_timeline",
          R"(Places a library asset on the timeline, optionally only a sub-range of it (sourceStartSec, sourceDurationSec), in one call: no add-then-trim. By default it goes to the end of V1. Returns the LANDED timelineStart/timelineEnd: placement is clamped to legal spots, so read them instead of assuming. For audio-only assets track is the audio lane (0 = A1), and placement climbs to the next free lane when the one asked for is taken.)",
          {string("mediaId", R"(Id of the library asset)"),
           number("atSeconds", R"(Timeline start; defaults to the end of the target track)"),
           number(
               "track",
               R"(Video track: 0 = V1 base, 1 = V2 overlay. For audio-only assets this is the audio lane instead (0 = A1); placement climbs to the next free lane if it's taken. Default 0.)"),
           number("sourceStartSec", R"(Place from this second of the source (default 0))"),
           number("sourceDurationSec",
                  R"(Place only this much of the source (default: through the end))")},
          {"mediaId"}),
      {.body = addMediaToTimeline, .chipLabel = fixed("Placing a clip on the timeline")});
}

}  // namespace PlacementTools
