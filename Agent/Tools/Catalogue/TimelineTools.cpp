#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> timelineTools() {
  return {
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
      tool(
          "move_clip",
          R"(Moves any timeline item (video clip, audio item, or text or motion clip, by its own id) to a new start, and optionally to another track of its kind. Linked pairs move together: moving the picture moves its sound, and the reverse. Call unlink_clip first when only one half should move. Placement is clamped so that items on one track never overlap.)",
          {string("clipId", R"(The item id: a video clip, audio item, or motion/text clip)"),
           number("toSeconds", R"(New timeline start)"),
           number(
               "toTrack",
               R"(0-based track index on that item's kind of track (video: 0 = V1; audio: 0 = A1). Omit to stay.)")},
          {"clipId", "toSeconds"}),
      tool(
          "separate_audio",
          R"(Detaches a video clip's embedded audio onto an audio track as a linked item: the video mutes, and the pair still moves together. Imported video already arrives this way; use this only for clips that still carry embedded audio.)",
          {string("clipId", R"(Video clip id)")}, {"clipId"}),
      tool(
          "unlink_clip",
          R"(Breaks the link between a video clip and its audio item; either id may be given. Afterwards they move, split and delete independently. Required before J/L cuts (split edits), audio replacement, or sliding audio against picture.)",
          {string("clipId", R"(Video clip id or audio item id)")}, {"clipId"}),
      tool(
          "link_clips",
          R"(Links a video clip and an audio item so they select, move, split and delete as one. Use it after building a synced pair: b-roll married to a voice-over take, re-linking after an unlink, or syncing separately recorded audio.)",
          {string("videoClipId", R"(Video clip id)"), string("audioItemId", R"(Audio item id)")},
          {"videoClipId", "audioItemId"}),
      tool(
          "split_clip",
          R"(Splits a clip at a timeline time into two clips. clipId says which clip; without it the TOPMOST clip at that time is cut, which under a title or motion card is the title, not the footage. By default the cut lands in a real gap between transcript words (reported as snappedToSpeechGapAt), so mid-word cuts cannot happen where a transcript exists; untranscribed footage falls back to the quietest audio instant (snappedToQuietAt). snapToQuiet false gives frame-exact visual cuts (b-roll, action matches). Reason from the landed values, not the requested time.)",
          {number("atSeconds", R"(Timeline time to split at)"),
           string(
               "clipId",
               R"(The clip to split (video or motion). Omit to cut whatever is topmost at that time — only safe when nothing overlays the footage there.)"),
           boolean("snapToQuiet",
                   R"(Snap the cut into speech gaps / quiet instants (default true))")},
          {"atSeconds"}),
      tool(
          "delete_clips",
          R"(Deletes clips (video clips or audio items) by id and LEAVES THE GAP. Move later clips left only if the user wants the gap closed; to remove material and close the gap in one call use ripple_delete.)",
          {array("clipIds", "string", nullptr)}, {"clipIds"}),
      tool(
          "ripple_delete",
          R"(Deletes clips (video, audio or motion) and closes the gaps they leave: everything after each removed span shifts left. This is the default way to remove material. The result's timeShift.movedLeftBySec reports what actually moved; every timestamp you learned after that point is now stale. When an item on another track blocks the close, clampedBySec reports the shortfall and a gap of that size remains: fix the blocker, then call close_gaps.)",
          {array("clipIds", "string", nullptr)}, {"clipIds"}),
      tool(
          "split_audio",
          R"(Splits a detached audio item at a timeline time into two independent items, so separated speech can be cut like video.)",
          {string("audioId", R"(Audio item id)"),
           number("atSeconds", R"(Timeline time to split at)")},
          {"audioId", "atSeconds"}),
      tool(
          "add_marker",
          R"(Drops a sequence marker on the ruler at a timeline time, optionally named, to point the user at a moment ("best take", "cut here?") instead of writing timestamps in prose.)",
          {number("atSeconds", R"(Timeline time)"),
           string("name", R"(Short label shown on hover)")},
          {"atSeconds"}),
      tool(
          "set_in_out",
          R"(Sets the sequence in/out range, which exports honour (set it to export a section). Either or both points may be given; clear true removes the range.)",
          {number("inSeconds", R"(Range start)"), number("outSeconds", R"(Range end)"),
           boolean("clear", R"(Clear both points)")}),
      tool(
          "trim_clip",
          R"(Trims a clip's edges with real editor semantics. sourceStart alone moves the IN edge while the out edge stays on the same content: a true head trim, not a slip edit. sourceDuration sets the length from the in edge. Both edges snap into gaps between transcript words by default, and downstream items close up (ripple trim). The result reports the landed start and end plus any snapping: the values you asked for may have been adjusted, so read what landed. keepGap true leaves the hole instead of rippling.)",
          {string("clipId", R"(Clip id)"),
           number("sourceStart", R"(Seconds into the source file where the clip should begin)"),
           number("sourceDuration", R"(Trimmed length in source seconds)"),
           boolean("snapToSpeech", R"(Snap moved edges into inter-word gaps (default true))"),
           boolean("keepGap",
                   R"(Leave the gap instead of rippling downstream closed (default false))")},
          {"clipId"}),
      tool(
          "assemble_cut",
          R"(Builds the story cut in ONE call: an ordered list of source spans becomes V1 with linked audio, back to back from 0, gapless and without drift by construction. This is THE way to turn a select list into a timeline. Spans are in SOURCE seconds, the same seconds that get_transcript sentences and research reports use. At most 100 spans. Edges snap to speech by default. The result reports every landed time, every snap, and jumpCuts where adjacent spans skip material within one source: cover those with b-roll. mode "replace" (the default) rebuilds V1, replacing only the footage and its audio and leaving overlays on V2 and above in place; "append" extends V1 at its end.)",
          {objectArray(
               "spans",
               R"(Ordered story spans, max 100. Each: {mediaId, sourceStartSec, sourceEndSec}.)",
               {string("mediaId", R"(Library asset id)"),
                number("sourceStartSec", R"(Span start in source seconds)"),
                number("sourceEndSec", R"(Span end in source seconds)")},
               {"mediaId", "sourceStartSec", "sourceEndSec"}),
           string("mode", R"(replace (default) rebuilds V1; append adds to its end)"),
           boolean("snapToSpeech", R"(Snap span edges into inter-word gaps (default true))")},
          {"spans"}),
      tool(
          "verify_timeline",
          R"(Mechanical check of the whole timeline: gaps on V1, overlaps, orphaned or desynchronised linked audio, fragments shorter than 0.3 s, and clip edges that land mid-word. Returns ok and a list of violations with their times. Run it BEFORE declaring any edit done and fix everything it lists: a run that created violations cannot finish until they are gone.)",
          {}),
      tool(
          "insert_at",
          R"(Inserts media into a finished cut at a given timeline second: opens a gap by pushing everything after it to the right, then lays the clips down back to back in the order given. ATOMIC: either every clip lands where stated or nothing moves at all. This is the tool for adding a section to an edit the user likes. Never shift clips by hand with move_clip for this: move_clip clamps silently when a destination is occupied, so a long shift half-succeeds, leaves holes and clips out of order, and still reports success. Each item is {mediaId, sourceStartSec?, durationSec?}. The result says where each one landed. ripple false fails rather than overwrite.)",
          {number("atSeconds", R"(Timeline second to open the gap at)"),
           array("items", "object",
                 R"(Clips to lay down in order: [{mediaId, sourceStartSec, durationSec}])"),
           number("track", R"(Video track, 0 = V1 (default 0))"),
           boolean(
               "ripple",
               R"(Push later clips right to make room (default true). False fails rather than overwriting.)")},
          {"atSeconds", "items"}),
      tool("close_gaps",
           R"(Closes every gap on the primary video track: all clips, with their linked audio, pack to the left into one continuous sequence. Call it after cutting and always before declaring an edit done.)",
           {}),
  };
}

}  // namespace ToolFamilies
