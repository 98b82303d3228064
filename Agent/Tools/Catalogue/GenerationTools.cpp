#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> generationTools() {
  return {
      tool(
          "generate_music",
          R"(Generates an original, commercially licensed music bed from a text prompt. A vague brief returns filler; a producer's brief returns a track. Write 30-80 words naming:
- genre and era or reference point (describe the reference; never ask for an artist's song);
- tempo as a number (such as '84 BPM');
- key, mode or mood colour;
- specific instrumentation;
- production;
- the energy arc across the length;
- exclusions (such as 'no vocals, no brass, no drops').
Under dialogue, say that the music leaves space for speech (no lead melody in the vocal range, steady dynamics). The footage, its pace and the measured cut rhythm decide the style, not the genre word the user said. Measure the cut's duration first and size lengthSeconds (10-300) to the edit; trim locally rather than regenerating. Identical requests are served from a cache. With atSeconds the bed is also placed on a free audio lane (the preferred lane, or the next free one above it) at about 0.35 volume; without it the music is only added to the library. The result carries the music's real beat grid (bpm, beatSec, firstDownbeatSec), so analyze_audio is not needed. instrumental defaults to true (false allows vocals). sections gives a real song structure, the music service's composition plan. Fades default to 1.5 s in and 2 s out. ONE call per request: the placement is an audition, and the card under your message lets the user hear other takes, steer and keep or discard.)",
          {string(
               "prompt",
               R"(A producer's brief, 30-80 words: genre+reference era, BPM, key/mood, specific instruments, production, energy arc over the length, exclusions.)"),
           number("lengthSeconds", R"(10-300; size it to the edit)"),
           boolean("instrumental", R"(Default true; false allows vocals)"),
           objectArray(
               "sections",
               R"(Optional real song structure (the music service's composition plan): ordered named sections with style and length (e.g. intro/build/drop/outro). Sections survive take refinements: the card's restyles keep the song shape and change only the sound. For beds under structured edits, sections follow the edit's arc.)",
               {string("name", nullptr), string("style", nullptr), number("lengthSeconds", nullptr),
                string("lyrics", nullptr)}),
           number("atSeconds",
                  R"(Timeline seconds to place the bed at (omit to only add to library))"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 0.35 (a bed under speech))"),
           number("fadeInSeconds", R"(Default 1.5)"), number("fadeOutSeconds", R"(Default 2)")},
          {"prompt", "lengthSeconds"}),
      tool(
          "generate_sfx",
          R"(Generates ONE sound effect per call: whooshes, impacts, shutters, crowd swells, risers, ambience, foley. A four-word brief gets a stock-library result; write 15-40 words like a sound designer, covering:
- source, material and action;
- space and distance;
- shape over time;
- character in audio words;
- where it shapes the sound, what it is for (such as landing on a hard cut).
Sequences state their order. Match the footage's world and the edit's energy: a whip-cut wants a short bright whoosh, a slow dissolve a long airy one. promptInfluence sets how literally the text is followed: default 0.65 for a specific brief, 0.8 or more for an exact one, 0.3-0.4 only to let the model interpret. durationSeconds 0.5-30; omit it and the model sizes it. loop true makes seamless ambience loops. With atSeconds the hit is placed on a free audio lane at 0.9 volume (whooshes land about 0.2 s before a cut so they peak on it); without it the sound is only added to the library. Identical requests are cached and instant.)",
          {string(
               "text",
               R"(The sound, as a sound-design brief: source+material+action, space+distance, shape over time, character words. 15-40 words, one sound.)"),
           number(
               "promptInfluence",
               R"(0-1 how literally to follow the text. Default 0.65; 0.8+ for exact briefs; lower to let the model interpret.)"),
           number("durationSeconds", R"(0.5-30; omit to let the model size it)"),
           boolean("loop", R"(Seamless loop (ambience beds))"),
           number("atSeconds", R"(Timeline seconds to place at (omit to only add to library))"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 0.9)")},
          {"text"}),
      tool("clone_voice_from_clip",
           R"(Clones the creator's voice from their own footage so qor can speak missing words in it: fix a flubbed word, fill a gap, add a pickup line. From a clip with clean speech it extracts up to 60 s, cleans it, and creates the voice. CONSENT is required: the first call shows the user a consent dialog; if they decline, respect it and stop offering. Only ever clone the voice of the person in the footage, for their own project. The voice is saved on the project and used by generate_voiceover, fix_spoken_line and the studio tier of isolate_voice_on_clip.)",
           {string("clipId",
                   R"(Timeline clip (video or audio) with clean speech from the voice's owner)"),
            string("name", R"(Label for the voice, e.g. the speaker's first name)")},
           {"clipId"}),
      tool(
          "generate_voiceover",
          R"(Speaks text as audio and places it on the timeline as an audition: the user gets a card to hear takes, switch voices, and keep or discard, as with music. The voice is the project's cloned voice, else the stock narrator, or the one named by voiceId. With fitSeconds the read is pace-fitted to land in that window. With atSeconds it is placed on the preferred audio lane or the next free one above it; without it it is only added to the library. ONE call per request; the card owns the alternatives. Volume defaults to 1.0.)",
          {string("text", R"(What to say — write it the way it should be SPOKEN)"),
           string("voiceId", R"(A specific voice id (cloned profile or stock))"),
           number("atSeconds", R"(Timeline seconds to place at (omit to only add to library))"),
           number("fitSeconds", R"(Target window length — the read is pace-fitted to land in it)"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 1.0 (it's dialog))")},
          {"text"}),
      tool(
          "fix_spoken_line",
          R"(Replaces one spoken sentence with a typed correction in the speaker's own voice, WITHOUT cutting anything. Locates the sentence in the transcript (by find words, or a second inside it with atSeconds), silences it under a gain envelope, and lays a pace-matched, prosody-stitched patch above it. The user gets an A/B card of the recorded line against the fixed one and decides. Needs the project's cloned voice (clone_voice_from_clip, which asks consent) or an explicit voiceId. This is the tool for a wrong price, name or date: never re-cut or ripple for a misspoken word.)",
          {string("clipId", R"(The clip whose line is wrong (video clip or audio item id))"),
           string("find", R"(Words from the flubbed sentence, enough to locate it uniquely)"),
           number("atSeconds", R"(Or: a timeline second inside the flubbed sentence)"),
           string("say", R"(The corrected sentence, exactly as it should be spoken)"),
           string("voiceId", R"(Voice to speak the patch (default: the project's cloned voice))")},
          {"clipId", "say"}),
      tool(
          "generate_video",
          R"(Generates standalone footage that does not exist, as 1080p generated video: a scene from pure description, or a library image brought to life (animateAssetId, image to video). The clip lands in the LIBRARY ONLY; placing it is a separate decision (survey_footage, then add_media_to_timeline). Rendering takes about 1-2 minutes. Write the prompt like a director of photography: subject, setting, light, camera move and mood, with concrete nouns and physical verbs. ONE generation per request. qor's own sound tools (generate_sfx, generate_music) usually beat native audio for control. durationSeconds is 4 (default), 6 or 8; withSound defaults to false.)",
          {string("prompt", R"(The shot, described like a DP would)"),
           number("durationSeconds", R"(4 (default) | 6 | 8)"),
           boolean("withSound", R"(Native audio baked into the render (default false))"),
           string("animateAssetId",
                  R"(Library IMAGE id to animate (i2v) instead of pure text-to-video)")},
          {"prompt"}),
      tool("generate_transition",
           R"(Generates a stylised bridge shot between two butted clips on V1: the last frame of the first clip morphs into the first frame of the second (for instance 'through glass' or 'turns to water'). The bridge is INSERTED at the cut, so everything downstream shifts right by its length (about 5 s) and every timestamp past the cut goes stale. ALWAYS run preview_cut first and write the prompt from the real boundary frames. The default tier (Veo 3.1 Fast, 720p) renders in about 1-2 minutes; quality 'cinematic' (Veo 3.1, 1080p) takes longer: offer it when the user wants the deluxe version of a transition they already like. Bridges render at 4, 6 or 8 seconds: a request for 5 s lands at 6 s and one for 10 s at 8 s; the result names the model and the length. ONE call per request: the user gets an audition card, and retries belong to the card. Name the cut by atCutSeconds or afterClipId. durationSeconds is 5 (default) or 10.)",
           {string(
                "prompt",
                R"(The transition, described visually ('the camera passes through a pane of glass into the next scene'))"),
            number("atCutSeconds",
                   R"(The V1 cut to bridge (a clip's end that butts the next clip's start))"),
            string("afterClipId", R"(Or: the V1 clip the bridge follows)"),
            number("durationSeconds", R"(5 (default) or 10)"),
            string(
                "quality",
                R"(Omit for the default tier (fast, strong). 'cinematic' = the 1080p premium-motion tier, slower.)")},
           {"prompt"}),
      tool(
          "refine_transition",
          R"(Regenerates the live transition audition from a completely new idea, in the user's own words: replaces the prompt and re-renders from the same boundary frames onto the same card. Use it when the user re-imagines a transition still being auditioned; never a second generate_transition.)",
          {string("prompt", R"(The new vision, verbatim from the user's imagination)")},
          {"prompt"}),
  };
}

}  // namespace ToolFamilies
