#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> referenceTools() {
  return {
      tool(
          "search_references",
          R"(Finds reference videos on YouTube without the user leaving qor: use it when the user wants a look or feel but has no link, or when you are about to ask for one. The results appear in the conversation as a card of videos the user plays and picks from; the pick comes back to you as 'Use this as the reference: <link>', which is your cue for analyze_reference. Do NOT analyse a result unasked (unless the user said to pick for them), do not call the results thumbnails, and do not list them in text: say one short line. Write the query the way a person searches for the video itself (brand, format and style words), not for editing tutorials. count 1-12, default 8; length "any" (default), "short" (under 4 min), "medium" (4-20 min) or "long" (over 20 min).)",
          {string(
               "query",
               R"(YouTube search written like a viewer's search for the video itself, e.g. 'cinematic travel montage 60s')"),
           number("count", R"(How many results, 1-12 (default 8))"),
           string("length",
                  R"(any (default), short (<4 min), medium (4-20 min), or long (>20 min))")},
          {"query"}),
      tool(
          "analyze_reference",
          R"(Learns a look from a video or image the user pointed at: a link (YouTube, Instagram, TikTok, LinkedIn, Vimeo, X, Facebook, Threads, Reddit, Twitch, Dailymotion, or a direct video URL), a file path, or a library asset. Use it whenever someone SHOWS instead of describing, then keep the result with save_style_profile. One of url, path or mediaId names the reference.
It measures:
- cuts per minute and shot lengths, hard cuts against dissolves, and the dissolves' length;
- colour, read per look (a day section and a night section are read separately, never averaged), with split tone, skin position and where greens and blues sit;
- texture: grain by zone, halation and bloom, vignette, letterbox;
- camera motion, who is on screen and how big, and whether the piece is a talking head, a montage or mixed;
- on-screen type: how much, how big, whether it stays up or punctuates, and whether it is really interface;
- sound: tempo, beat lock, the music's character (bass, brightness, percussion, dynamics, energy arc), the instruments, whether there are vocals or a voice-over, and sound design at the cuts (swells and impact hits, with the median swell length).
ACT ON THE SOUND FACTS: the derived profile's music brief feeds generate_music, whose energy arc maps to sections, and a measured swell means a matching whoosh from generate_sfx at that length, placed about 0.2 s before cuts.
Returns the measurements, a derived profile you can edit before saving, and a contact sheet with one frame per detected shot, in order. It also HEARS the reference: measured.speech gives word count, words per minute, the share of runtime with talking, the hook's words and length (hookSeconds), and timed sentences, all from a real transcript. Cuts are placed to the exact frame (shots[].frameExact). When the reference talks or carries on-screen text, or understand is true, understood.shotMap describes every measured shot: content, camera, motion, on-screen text, spoken words verbatim and its role.
Videos up to 10 minutes are fetched whole; for longer ones the opening 3 minutes are fetched unless fromSeconds/toSeconds pick the part. If YouTube blocks the download, qor has the link watched remotely and returns a shot map with estimated timings (measuredLocally: false): say that the numbers are estimates.)",
          {string(
               "url",
               R"(Link to a video on any platform (YouTube, Instagram, TikTok, LinkedIn, Vimeo, X, Facebook and others) or a direct file URL. Sites that need an account use the user's own session: the first time, qor shows a sign-in card in the chat and the call waits for it. Fetched whole up to 10 minutes; longer videos fetch the opening 3 minutes unless fromSeconds/toSeconds say otherwise.)"),
           string("path", R"(Or a file path on this computer)"),
           string("mediaId", R"(Or a library asset id they already dropped in)"),
           boolean(
               "understand",
               R"(Describe every shot's content; results for a reference analysed before come from a cache. Default: only when the reference talks or has on-screen text; true for recreate/closely-match briefs, false for a pure vibe match.)"),
           number("fromSeconds",
                  R"(For a long video link: start of the part to study, in seconds)"),
           number("toSeconds", R"(For a long video link: end of the part to study, in seconds)")}),
      tool(
          "match_grade",
          R"(Matches the timeline's colour to a target BY MEASUREMENT: the only correct way to apply a reference's grade. For each clip it reads the rendered picture (read_color), reads the target, and applies the difference:
- exposure from the medians in linear light;
- balance from warmth and green/magenta;
- black and white points onto lift and gain;
- working range onto contrast and saturation;
- the cast of each tonal zone onto the colour wheels, so a teal/orange reference lands as a split tone, not an orange wash.
Skin is protected by default (skinProtect 70). It then re-renders and closes the remaining gap, so every clip gets its own correction. A residual tone curve per clip, histogram-matched on the luma percentiles, makes the roll-off between black and white match too. A seam score gives ΔE (CIE Lab) per clip against the target: under 3 reads as one picture, over 8 is a visible seam.
A blown or crushed reference is matched for balance and cast, but its tonal damage is not copied; referenceWarnings reports it (relay it in one sentence). Targets: the active look (default), another clip (matchClipId, to shot-match a cutaway to the master), or numbers. Never copy the profile's absolute grade numbers onto footage: that double-applies what the footage already has. A reference with several looks (measured.colour.looks) is matched per clip to the look each clip is already nearest, or to one look for every clip with look.
Finish stages follow: hue-targeted moves put foliage and sky where the target keeps them (matchHues), and the reference's measured grain, halation, bloom and vignette land as stages on each clip (matchTexture). LOOK with compare_to_reference before calling the grade done. clipId defaults to 'all' (every unlocked V1 clip). maxPasses 1-4, default 3. matchCurve is owned by this tool: re-runs refine the curve and never stack it.)",
          {string("clipId", R"(One clip, or 'all' (default) for every unlocked V1 clip)"),
           number("maxPasses", R"(Measure-apply-remeasure rounds, 1-4 (default 3))"),
           number(
               "targetIRE",
               R"(Override target brightness 0-100 (defaults to the active look's measured meanIRE))"),
           number("targetSaturation", R"(Override target saturation 0-100)"),
           number("targetWarmth", R"(Override target red-minus-blue warmth)"), string("matchClipId", R"(Match to THIS clip's rendered picture instead of the reference (shot matching within the timeline))"),
           boolean(
               "matchCast",
               R"(Also match the per-zone cast onto the wheels (default true). false for balance only — exposure, white balance, black/white, saturation.)"),
           boolean(
               "matchCurve",
               R"(Fit a residual master tone curve per clip so the roll-off matches, not just black/white/median (default true). Owned by match_grade: re-runs refine it, never stack.)"),
           number(
               "skinProtect",
               R"(0..100 skin protection written onto each matched clip (default 70; 0 to leave skin to the look))"),
           string(
               "look",
               R"(When the reference has several looks: 'auto' (default — each clip goes to the look it is nearest), an index ('0' is the dominant look), or a word from the look's name ('night', 'warm'))"),
           boolean(
               "matchHues",
               R"(Fit hue-targeted shifts so greens and blues sit where the target's do (default true))"),
           boolean(
               "matchTexture",
               R"(Put the reference's measured grain / halation / vignette on each clip as finish stages (default true; false for scopes only))")}),
      tool(
          "study_reference_shot",
          R"(Studies ONE shot of a reference (fromSeconds to toSeconds) closely enough to rebuild it, frame-stepping it where analyze_reference reads a whole video for style. Returns measurements to build from and a studyId. Three readers run:
- pixels: paper and ink colours, content extents, dots and nodes with positions and sizes, the strokes between them, and a trace of nodes and edges for line art;
- the vision reader: read.texts, read.shapes, read.pictures, read.background, the palette and grammars;
- the motion trace at 15 fps: motion.tracks with keyframes and an entrance {start, duration, motion (rise, drop, slide, grow, pop, fade, draw), easing (linear, ease-out, ease-in, ease-in-out, overshoot)}, motion.camera keys, countCurve for bursts, and leave times.
Positions are frame fractions with y down. Use it for every 'recreate / match this' brief, once per shot, BEFORE writing anything, then call scaffold_from_study. Defaults to the reference of the last analyze_reference; a link already fetched there is not fetched again. frames 3-16, default 8. read and motion default to true; the vision reader's result is cached.)",
          {string(
               "url",
               R"(The reference link (the one given to analyze_reference — already fetched, so this is instant))"),
           string("path", R"(Or a file path on this computer)"),
           string("mediaId", R"(Or a library asset id)"),
           number("fromSeconds", R"(Start of the shot in the reference)"),
           number("toSeconds", R"(End of the shot in the reference)"),
           integer("frames", R"(Tiles to frame-step for the pixel study (3-16, default 8))"),
           boolean(
               "read",
               R"(Run the vision reader for type/shapes/pictures (default true; costs a small model call, cached))"),
           boolean("motion", R"(Trace the motion at 15fps (default true))")},
          {"fromSeconds", "toSeconds"}),
      tool(
          "scaffold_from_study",
          R"(Writes the document from a study's measurements and places it as a motion clip: the reliable way to start a recreation.
- Type lands at its measured size, place, weight and colour, with data-qor-text hooks.
- Shapes land at their boxes, with data-qor hooks and --qor-* colour variables.
- Traced line art draws in its measured arrival order.
- Lifted pictures (lifted: {pictureIndex: mediaId} from lift_reference_element) sit where they were.
- Each element's entrance uses the measured start, duration and easing.
- A measured camera pull-back becomes a stage transform.
Returns clipId and scaffoldNotes (what is a guess, such as font families, and what still needs lifting). Then run compare_motion_to_reference and refine with update_motion_clip patches (fonts, easing, texture) without redoing the arithmetic. create false returns the spec without placing a clip. Defaults: name = the shot's time, the playhead, the top video track.)",
          {string("studyId", R"(From study_reference_shot)"),
           string("name", R"(Clip name (default: the shot's time))"),
           number("atSeconds", R"(Timeline position (default: the playhead))"),
           integer("track", R"(Video track index (default: top))"),
           object(
               "lifted",
               R"(Picture index → mediaId from lift_reference_element, e.g. {"0": "<mediaId>"})"),
           string("prompt", R"(The clip's story, for the inspector)"),
           boolean("create", R"(false returns the spec without placing a clip (default true))"),
           string("background", R"(Override the canvas background hex)")},
          {"studyId"}),
      tool(
          "lift_reference_element",
          R"(Cuts a picture out of the reference into the library as an image asset, tightened to its content, with a flat background knocked out to transparency. Logos, illustrations, photos, 3D renders and complex icons are matched this way: LIFTED, never redrawn. Source: a study (studyId and pictureIndex into read.pictures) or any moment (url/path, atSeconds and a box {x,y,w,h} in frame fractions, y down). Returns mediaId, a ready image layer in canvas fractions and a web image snippet; pass the id to scaffold_from_study as lifted. Transparency defaults to on for flat or textured backgrounds.)",
          {string("studyId", R"(From study_reference_shot)"),
           integer("pictureIndex", R"(Index into read.pictures of that study)"),
           string("url", R"(Or the reference link)"), string("path", R"(Or a file path)"),
           number("atSeconds", R"(Moment in the reference to lift from)"),
           object("box", R"({x,y,w,h} in frame fractions, y down)"),
           string("name", R"(Asset name)"),
           boolean(
               "transparent",
               R"(Knock the flat background out (default: yes on flat/textured backgrounds))")}),
      tool(
          "compare_motion_to_reference",
          R"(Stands a motion clip next to the reference shot it recreates, moment by moment: the reference on the left, the render on the right, at matching times. Adds the measured differences: content span, ink weight, dot counts, background and ink colours, and content-box overlap. With a studyId it also judges type (for each text block it read: present, cap height within 25%, within 6% of its place) and timing (the elements on screen at 15, 35, 55 and 75% of the shot against the reference: arriving early or late). Read the notes as instructions and patch until the overlap verdict is above about 70% and no note recurs, before saying it matches. frames 3-8, default 5. The reference defaults to the study's, else the last analysed one.)",
          {string("clipId", R"(The motion clip that recreates the shot)"),
           string("studyId", R"(The study it was built from (enables type and timing notes))"),
           number("referenceFromSeconds",
                  R"(Where the shot starts in the reference (default: the study's start))"),
           string("url",
                  R"(The reference link (default: the study's, or the last analyze_reference))"),
           string("path", R"(Or a file path)"), string("mediaId", R"(Or a library asset id)"),
           integer("frames", R"(Moments to compare across the clip (3-8, default 5))")},
          {"clipId"}),
      tool(
          "compare_to_reference",
          R"(One picture: the timeline's frame on the left, the reference's frame on the right, plus the measured deltas between them. This is the VERIFICATION step of any 'make it look like' work: a grade or type choice is done when this seam reads as one picture, not when numbers were applied. Uses the active look's reference video and picks the proportionally matching reference shot unless referenceSeconds names a moment.)",
          {number("atSeconds", R"(Timeline moment to compare)"),
           number(
               "referenceSeconds",
               R"(Reference moment to stand it next to (default: the proportionally matching shot))")},
          {"atSeconds"}),
      tool(
          "score_fidelity",
          R"(Scores the whole timeline against the active reference as numbers. Renders the timeline (720p, to a temporary file, unless path names a file already rendered), measures it with the same measurer analyze_reference used, and diffs. Returns:
- pacing: shot-length distribution, with the Kolmogorov-Smirnov statistic;
- grade: brightness and saturation per matched shot, plus warmth;
- rhythm: tempo, including half and double time, and beat lock;
- structure: shot count and where the cuts fall;
- type: coverage, position, size, caps and colour;
- overall: the mean of the dimensions that apply;
- worst[]: the biggest misses in plain words, with both numbers.
A look is NOT DONE below 0.85: fix worst[0] and score again. Takes a minute or two on long timelines.)",
          {string("path", R"(Score an already-rendered file instead of rendering the timeline)")}),
      tool(
          "save_style_profile",
          R"(Saves a learned look by name for reuse on other projects and makes it the project's ACTIVE look. Pass only the fields to change from what analyze_reference derived, feel above all (one line in plain words, the way a person describes the video); everything else defaults to the measured values. The measured face (family, weight, tracking) stays unless fontFamily overrides it, and textColor is carried onto unstyled text.)",
          {string("name", R"(What to call it, e.g. 'my TikTok look')"),
           string("sourceName", R"(The reference it came from)"),
           string("feel", R"(One line, plain English, how it feels)"),
           number("targetShotSeconds", R"(Median shot length to aim for)"),
           number("cutsPerMinute", R"(Cut rate measured in the reference)"),
           number("exposure", R"(Grade: stops, -4..4)"), number("contrast", R"(Grade: -100..100)"),
           number("saturation", R"(Grade: -100..100)"),
           number("temperature", R"(Grade: -100..100, positive is warmer)"),
           number("lift", R"(Grade: shadows, -100..100)"),
           number("gain", R"(Grade: highlights, -100..100)"),
           string("textStyleID", R"(A list_text_styles id that matches the reference's type)"),
           string(
               "fontFamily",
               R"(Overrides the measured face. By default the profile keeps the pixel-matched family, weight and tracking from analyze_reference (derived.type / fontMatchSummary); passed only when the match is surely wrong; verify with search_fonts.)"),
           string(
               "textColor",
               R"(The reference's measured text fill (#RRGGBB from typography.look) — carried onto unstyled text)"),
           boolean("uppercase", R"(Reference sets its type in caps)"),
           string("musicBrief", R"(How the music feels, folded into generate_music)"),
           number("bpm", R"(Tempo measured in the reference)")},
          {"name"}),
      tool(
          "list_style_profiles",
          R"(Lists the looks the user has taught qor, newest first, with the active one marked. Check it at the start of a run: if a look is active, every cut length, grade and text style follows it unless the user says otherwise.)",
          {}),
      tool(
          "apply_style_profile",
          R"(Makes a saved look active for the project, or clears it with 'none'. Applying changes NO existing clip: it sets the intent later edits follow. Restyle what is already there with set_clip_grade and update_text.)",
          {string("profileId", R"(Id from list_style_profiles, or 'none' to clear)")},
          {"profileId"}),
  };
}

}  // namespace ToolFamilies
