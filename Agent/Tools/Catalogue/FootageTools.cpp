#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> footageTools() {
  return {
      tool(
          "get_transcript",
          R"(Transcribes the speech in a video clip, audio item or library asset with word-level timestamps. Returns the full text, words as compact [text, startSeconds, endSeconds] triples, sentences with exact spans, speakers (airtime per voice), turns [{speaker, start, end}] and events [{type, start, end}] for non-speech the transcriber heard (laughter, applause, music). For timeline clips the times are TIMELINE seconds, already adjusted for trim and speed, ready for split_clip and move_clip; for library assets they are source seconds. fromSeconds/toSeconds restrict the words returned. Long files are paged (about 2500 words a call; the result's note says how to continue). The first run on a file takes a few seconds; later runs read the cache.)",
          {string("clipId", R"(Id of a video clip or audio item on the timeline)"),
           string("mediaId", R"(Or: id of a library asset (times will be source seconds))"),
           number("fromSeconds", R"(Optional: only return words after this timeline time)"),
           number("toSeconds", R"(Optional: only return words before this timeline time)")}),
      tool(
          "find_repeated_takes",
          R"(Finds sentences the speaker said more than once (multiple takes) and scores each take on fillers, internal pauses, completeness and duration sanity. Returns take groups with spans (timeline seconds for clips, source seconds for assets) and a recommended keeper per group. Keep one take per group and remove the rest with ripple_delete. The source must be transcribed first (get_transcript does that).)",
          {string(
               "clipId",
               R"(Id of a timeline video clip or audio item (times come back in timeline seconds))"),
           string("mediaId", R"(Or: library asset id (times stay in source seconds))")}),
      tool(
          "find_moments",
          R"(Finds the moments a story needs across EVERYTHING attached (the library and every source: card, SSD, Drive, the outside asset service) in one call. query describes in plain words what the shot looks like; said adds words that were spoken. Returns SPANS, not files: path, mediaId (null until imported), startSec/endSec/peakSec in source seconds, a score, and why (looks like, says, or the asset service). Reads the light visual index over the whole drive plus any existing transcripts. transcribe true transcribes only the top candidates (at most 8) so speech can re-rank them, never the whole drive. coverage tells how far the background pass has come; right after a card is attached, results improve as it completes. limit default 10, at most 30.)",
          {string("query", R"(What the moment looks like, in plain words)"),
           string("said", R"(Words spoken in the moment, if the user knows them)"),
           number("limit", R"(Moments to return (default 10, max 30))"),
           string("source", R"(Only this source, by name)"),
           boolean(
               "transcribe",
               R"(Transcribe the top untranscribed candidates so speech can re-rank (default false))")},
          {"query"}),
      tool(
          "assemble_from_story",
          R"(Builds a paper edit from a story in one call. For each beat it runs find_moments, picks the best span no other beat took, imports the file if it exists only on a source, and places it: V1 by default, V2 for b-roll. A beat is {intent, seconds?, said?, track? (0 or 1), source?}; intent is required and seconds defaults to 4. A track-1 beat is b-roll laid over the V1 beat BEFORE it, not after it. Returns what landed per beat, with why and two alternates each: offer those as swaps. Use it when the user says 'make something about X, Y, Z' over a card or a big library, then trim, caption and score. Placement starts at the end of V1 unless atSeconds says otherwise.)",
          {array("beats", "object",
                 R"(Ordered beats: intent (required), seconds (default 4), said, track, source)"),
           number("atSeconds", R"(Timeline start for the first beat (default: end of V1))"),
           boolean(
               "transcribe",
               R"(Let each beat transcribe its top candidates for speech matching (default false))")},
          {"beats"}),
      tool(
          "write_footage_notes",
          R"(Saves what you learned about a media file, for good. Notes are keyed to the file, not the conversation, so they outlive this run, later runs and history compaction. They hold a 1-3 sentence summary, shot notes with source-second ranges and tags (broll, talking, landscape, reaction), and quotable lines with exact source spans. Write notes as soon as you have surveyed or read a file, and include everything worth keeping: a write REPLACES the file's notes whole.)",
          {string("mediaId", R"(Library asset id)"),
           string("summary", R"(1-3 sentences: what this file IS and what it offers a story)"),
           objectArray(
               "shots",
               R"(Shot-by-shot notes in SOURCE seconds (tags like broll, talking, landscape, reaction))",
               {number("startSec", nullptr), number("endSec", nullptr), string("note", nullptr),
                array("tags", "string", nullptr)}),
           objectArray(
               "quotes", R"(The lines worth keeping, with exact source spans)",
               {number("startSec", nullptr), number("endSec", nullptr), string("text", nullptr)})},
          {"mediaId", "summary"}),
      tool(
          "get_footage_notes",
          R"(Reads saved footage notes: one asset's full notes (mediaId), or every noted asset's summary (all true). ALWAYS check them before surveying again: existing notes mean the looking is done. When index_footage has run, an intelligence block comes along: summary, keywords, timed moments (importance and type), energy, pacing, colours, editingPriority, quotes and sound events.)",
          {string("mediaId", R"(One asset's full notes)"),
           boolean("all", R"(Summaries for every asset that has notes)")}),
      tool(
          "survey_footage",
          R"(Shows many frames in ONE image: a contact sheet of evenly spaced, timecoded thumbnails across a time range. THE way to understand footage before cutting it: one call covers a whole vlog or raw file. From the sheet, pick moments, re-survey a narrower range, or capture a single frame with capture_frame. With mediaId it samples a library file in source seconds; with path a file on disk (such as the referencePath analyze_reference returned, one shot at a time with 24-35 thumbnails to read its motion); otherwise the timeline. Range defaults: 0 to the full duration. Thumbnails 4-35, default 20.)",
          {string("mediaId", R"(Survey a library asset instead of the timeline)"),
           string(
               "path",
               R"(Or a file on this computer, such as the referencePath that analyze_reference returned. Survey one shot at a time with count 24-35 to read its motion frame by frame.)"),
           number("fromSeconds", R"(Range start; defaults to 0)"),
           number("toSeconds", R"(Range end; defaults to the full duration)"),
           number("count", R"(Thumbnails, 4-35; default 20)")}),
      tool(
          "delegate_research",
          R"(Fans footage study out to parallel research sub-agents and returns their findings in one result. All tasks run at the same time, so studying 20 clips costs the wall-clock time of studying 4. ONE call carries all tasks: 2-6 briefs. Sub-agents can read transcripts, survey footage, browse files and look at frames, but cannot edit, and they do NOT see the conversation: each brief must be self-contained, name exact media ids, clip ids or file paths, and demand selects as exact sentence spans [startSec-endSec] with a one-line reason each.)",
          {array(
              "tasks", "string",
              R"(2-6 research briefs, each fully self-contained (what to study, exact ids/paths, what to return).)")},
          {"tasks"}),
      tool("index_footage",
           R"(Produces media intelligence for library files as structured sidecars: summary, keywords, timed moments with importance and type (hook, reveal, demonstration and others), standout timestamps, content (primary subject, key objects, actions, people, spoken topics), narrative function, visual style, technical quality (video, audio, stability, focus), energy, emotion, pacing, shot types, camera movement, lighting, colours, fit as opening, closing or transition, editingPriority 1-5, and quotable lines. It samples frames into one contact sheet, pulls the transcript, measures speech, noise and picture, listens with the on-device sound classifier, and asks a small model for the sidecar: one call of the small model per file, four files at a time. Results persist into the footage notes; get_footage_notes shows them and get_media_library flags indexed assets. Big imports index themselves in the background: use this for anything still unindexed (mediaId, mediaIds or all), or with force to redo (default false).)",
           {string("mediaId", R"(One library asset id)"),
            array("mediaIds", nullptr, R"(Several asset ids)"),
            boolean("all", R"(Every un-indexed library file)"),
            boolean("force", R"(Re-index even when a sidecar exists (default false))")}),
      tool(
          "search_footage",
          R"(Finds moments across the whole library by what is SAID or SEEN. A lexical search (token overlap weighted by inverse document frequency, no embeddings) over the index_footage sidecars (moments weighted by importance, standout timestamps, content: objects, actions, people, topics), cached transcripts, scout notes and quotes, followed by a rerank of the top candidates by a small model. Returns [{mediaId, name, start, end, evidence, score, kind}] with source-second ranges ready for assemble_cut. Files not yet indexed match only on their transcripts. limit 1-10, default 6. rerank defaults to true; false gives an instant lexical-only answer.)",
          {string(
               "query",
               R"(What you are looking for, in plain words: 'the moment the boat floats', 'someone laughing', 'colour bars')"),
           number("limit", R"(Max hits, 1-10 (default 6))"),
           boolean("rerank",
                   R"(Use the model rerank (default true; false = lexical only, instant))")},
          {"query"}),
      tool(
          "find_shots",
          R"(Finds shots by what is IN THE FRAME, across every video in the library, with an on-device vision model (SigLIP 2; nothing leaves the computer). Describe the picture, not the words spoken (search_footage does words); short noun phrases with one or two visual qualifiers work best. Returns [{mediaId, name, start, end, peak, score}] in source seconds, ready for assemble_cut or add_media_to_timeline {mediaId, sourceStartSec, sourceDurationSec}; peak is the single best frame. Files not yet indexed are listed under pending and are indexed in the background: search again a moment later. This is the b-roll tool: when a talking head names an object, find the object and cut it over the line. limit 1-20, default 8.)",
          {string(
               "query",
               R"(The picture you want, in plain words. Short noun phrases with one or two visual qualifiers work best.)"),
           number("limit", R"(Max shots, 1-20 (default 8))"),
           array("mediaIds", nullptr, R"(Optional: restrict to these library assets)")},
          {"query"}),
      tool("watch_clip",
           R"(Looks at and listens to a window of a clip and answers a question about it. The answer comes in three evidence-labelled sections, VISIBLE, SPOKEN and AUDIBLE, every claim timestamped and 'not observable' where the evidence does not reach, then a one-line ANSWER. Frames across the window, the transcript words, the classifier's sounds and the measured levels go to a vision model, and the frame strip comes back with the answer; this build has no video model that watches the window itself, so this frames path always answers, with timestamps in source seconds. Timestamps are for navigation only: cut points need capture_frame checks and exact words need get_transcript. The window is capped at 120 s and defaults to the whole clip when it fits.)",
           {string("mediaId", R"(Library asset id (source seconds))"),
            string("clipId",
                   R"(Timeline clip or audio item (its trimmed source range by default))"),
            string(
                "question",
                R"(What you want to know: 'is the product visible when she says the price?', 'does the audience react?')"),
            number("fromSeconds", R"(Window start, source seconds)"),
            number("toSeconds", R"(Window end, source seconds (≤ 120 s after fromSeconds))"),
            string(
                "engine",
                R"(Omit for the best available; 'frames' forces the offline frames + transcript path)")},
           {"question"}),
  };
}

}  // namespace ToolFamilies
