#include "Agent/Tools/AgentTools.h"
#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> colourTools() {
  return {
      withMergedProperties(
          tool(
              "set_clip_grade",
              R"(Sets a clip's PRIMARY grade, the base of its look chain; only the fields you pass change. Corrections: exposure in stops, temperature and tint for balance, lift/gamma/gain for tonal placement. Look: contrast (a filmic S-curve), subtractive saturation, the three colour wheels with their amounts, and a LUT (lutName, lutMix). The classic teal/orange 'cinematic' split tone: shadowsHex #1E6F7A at shadowsAmount 20 and highlightsHex #F2B77A at highlightsAmount 18. skinProtect keeps faces out of the look stages. Workflow: read_color first, then correct each clip to a common neutral (its own exposure and balance), then put the same look on all clips. Convert log footage first with input (see detect_cameras). clipId may be 'all'.)",
              {string("clipId", R"(Clip id, or 'all' for every clip)")}, {"clipId"}),
          AgentTools::gradeProps(QString())),
      tool(
          "read_color",
          R"(Reads a clip, the reference or one moment the way a colourist reads scopes: median, black and white IRE, working range, warmth, green/magenta, saturation, the cast in each tonal zone (split tone), dominant hues, and where skin sits against the skin line, with a read in words and a suggested move. It measures the picture AS RENDERED, grade included, so it also verifies a grade. Targets:
- "clip": three frames combined;
- "all": every V1 clip, one row each, plus the spread between them;
- "reference": the active look's measured read, which also lists every look of the reference with the seconds where each shows, and its texture read (grain by tonal zone, bloom and halation, vignette, letterbox);
- "frame": one moment (atSeconds).
Default: "clip" when clipId is given, else the frame at the playhead. texture true also reads grain, bloom and vignette off a full-size 1080 render of the frame (slower) and diffs them against the reference. Fast: call it before grading and again after.)",
          {string(
               "target",
               R"(clip|all|reference|frame (default: clip if clipId given, else frame at the playhead))"),
           string("clipId", R"(Footage clip id (target clip))"),
           number("atSeconds", R"(Timeline time (target frame))"),
           string(
               "region",
               R"(Optional 'x,y,w,h' canvas fractions (y down) to read a part of the frame — a face, a wall, the sky)"),
           string(
               "subject",
               R"(Optional: read only INSIDE the subject matte ('person' or a tracked subject) — the honest way to read skin)"),
           boolean(
               "texture",
               R"(Also read grain, bloom and vignette off a full-size render of the frame (default false))")}),
      tool(
          "measure_frame",
          R"(Numbers for one rendered frame: mean luma as IRE, per-channel means, mean saturation, clipping percentages and 16-bin histograms, optionally for a region only (a face rather than the whole frame). Cheaper and far more precise than capture_frame for KNOWING rather than looking: grade, measure, adjust, measure again. IRE targets: interiors 35-45, bright exteriors 45-55, moody 25-35, faces 45-70. Clipping above about 1% means detail is lost for good.)",
          {number("atSeconds", R"(Timeline second to measure)"),
           number("x", R"(Region left edge, 0..1)"),
           number("y", R"(Region top edge, 0..1 (y runs down))"),
           number("width", R"(Region width, 0..1)"), number("height", R"(Region height, 0..1)")},
          {"atSeconds"}),
      tool(
          "measure_clip",
          R"(Samples a clip evenly and reports the picture stats at each point plus the average: how a whole shot sits. Use it to match shots to each other and to catch exposure that drifts mid-take. samples 2-12, default 5.)",
          {string("clipId", R"(Clip id)"),
           number("samples", R"(How many frames to sample, 2-12 (default 5))")},
          {"clipId"}),
      withMergedProperties(
          withMergedProperties(tool(
                                   "add_clip_effect",
                                   R"(Adds a look stage to a clip and returns its effectId. Stages run in order and each can be scoped to a mask, so the chain works like a colourist's node graph. Kinds:
- "curves": per-channel tone splines, THE tool for highlight roll-off. Points [{x,y}] 0..1 in master, red, green and blue.
- "hueShift": targets a hue to desaturate, recolour or brighten it. shifts [{centerHue 0-360, range, hueDelta, satScale, lumScale}]; a satScale below 1 removes a distracting colour.
- "grain": 35 mm texture (grainAmount, grainSize, shadowBias).
- "halation" and "glow": bloom off the highlights, halation being warm (threshold, radius, strength, tintHex).
- "chromaAb": lens colour fringing, in the corners only by default.
- "vignette", "blur" and "grade".
Every stage takes amount 0-100, default 100: dial it back, stages read as amateur at full strength. maskKind scopes the stage: "shape" (an ellipse or rect with centre, size and feather), "subject" (a tracked subject named by subjectMode, default 'person', or a detected one by subjectIndex), or "colorRange" (an HSL qualifier set by keyHex or keyHue plus keyRange). maskInverted flips the matte, for everything EXCEPT the subject. For kind "grade" it also takes the grade inputs of set_clip_grade (exposure … input). clipId may be 'all'.)",
                                   {string("clipId", R"(Clip id, or 'all' for every clip)"),
                                    string(
                                        "kind",
                                        R"(grade|curves|hueShift|grain|glow|halation|chromaAb|vignette|blur)"),
                                    number("amount", R"(Mix 0..100, default 100)"),
                                    object(
                                        "curves",
                                        R"(For kind=curves: {master:[{x,y}], red:[...], green:[...], blue:[...]}, values 0..1)"),
                                    array(
                                        "shifts", "object", R"(For kind=hueShift: [{centerHue 0-360, range degrees, hueDelta degrees, satScale, lumScale}])"),
                                    number("grainAmount", R"(0..100)"),
                                    number("grainSize", R"(1 = 35mm at 1080p, higher = 16mm)"),
                                    number("shadowBias",
                                           R"(0..100, how far grain stays out of the highlights)"),
                                    number("threshold",
                                           R"(Bloom: luma % above which highlights bloom)"),
                                    number("radius", R"(Bloom radius px at 1080p)"),
                                    number("strength", R"(Bloom strength 0..100)"),
                                    string("tintHex", R"(Bloom tint like #FF6130)"),
                                    number("vignetteAmount", R"(Corner darkening 0..100)"),
                                    number("vignetteRadius", R"(Where falloff starts, 0..100)"),
                                    number("chromaStrength",
                                           R"(Channel separation px at 1080p, 2-8 is plausible)"),
                                    boolean("cornerOnly",
                                            R"(Aberration in the corners only (default true))"),
                                    number("blurRadius", R"(Gaussian radius px)"),
                                    string(
                                        "maskKind",
                                        R"(shape|subject|colorRange — scope this stage. Omit for the whole frame. colorRange is an HSL qualifier (pull a colour: the sky, a jacket, the greens) — set keyHex or keyHue plus keyRange.)"),
                                    string("maskShape", R"(ellipse|rect)"),
                                    number("maskX", R"(Centre, fraction of width (0..1))"),
                                    number("maskY", R"(Centre, fraction of height, 0 is top)"),
                                    number("maskWidth", R"(Fraction of canvas width)"),
                                    number("maskHeight", R"(Fraction of canvas height)"),
                                    number("maskFeather",
                                           R"(Edge softness 0..1; hard edges read as cutouts)"),
                                    boolean(
                                        "maskInverted",
                                        R"(Flip the matte — how you get 'everything EXCEPT the subject')"),
                                    number(
                                        "subjectIndex",
                                        R"(Which detected subject (foreground mode); omit for all)"),
                                    string(
                                        "subjectMode",
                                        R"(For maskKind=subject: what to isolate, in words: 'person' (default) or anything nameable ('phone', 'the red bag', 'person, hand'). Tracked through the clip.)")},
                                   {"clipId", "kind"}),
                               AgentTools::gradeProps(QStringLiteral("For kind=grade: "))),
          AgentTools::keyProps()),
      tool(
          "detect_subjects",
          R"(Looks at one frame of a clip and reports people boxes, face boxes (with top and bottom) and foreground objects, all as canvas fractions with y down. Call it before aiming a behind-subject title (text level with the face) or choosing a subjectIndex. Fast. The frame defaults to the playhead if it lies inside the clip, else the clip's middle.)",
          {string("clipId", R"(Footage clip id)"),
           number(
               "atSeconds",
               R"(Timeline time to look at (default: playhead if inside the clip, else the clip's middle))")},
          {"clipId"}),
      withMergedProperties(
          tool(
              "grade_subject",
              R"(Grades, blurs or darkens ONLY a subject of a clip, or only everything except it, in one call. subject names what to isolate in plain words ('person' by default, or things like 'phone', 'the red bag', 'person, hand'); target is "subject" (default) or "background". Any grade inputs follow, with blurRadius (background blur 12-40 px) and vignetteAmount. qor tracks the named subject through the whole clip with a video segmentation model, frame-accurate and holding identity through motion and occlusion. The call returns when the track is in, usually well under a minute, and reports how many frames contain the subject. Clips up to 90 s are covered; a second call on the same clip and subject reuses the cached track. The on-device person matte shows in the preview until the tracked matte lands. Examples: blur the background = target background, blurRadius 24; moody room, natural subject = target background, exposure -0.7, saturation -30; brighter face = target subject, exposure 0.3; make an object pop = that subject, target background, saturation -40. feather defaults to 0.06, at most about 0.2.)",
              {string("clipId", R"(Footage clip id, or 'all')"),
               string("target", R"('subject' (default) or 'background')"),
               string(
                   "subject",
                   R"(What to isolate, in words: 'person' (default), 'phone', 'the red bag', 'person, hand'. Comma-separate to track several as one matte.)"),
               number("subjectIndex",
                      R"(Legacy 'foreground' mode only: which object; omit for all)"),
               number(
                   "feather",
                   R"(Edge softness 0..1, default 0.06 (a few px). Raise for a softer transition, not above ~0.2)"),
               number("amount", R"(Mix 0..100, default 100)"),
               number("blurRadius", R"(Gaussian blur px on the target (background blur: 12-40))"),
               number("vignetteAmount", R"(Darken the target's corners 0..100)")},
              {"clipId"}),
          AgentTools::gradeProps(QString())),
      tool("track_subject",
           R"(Tracks a named subject through a footage clip and caches the matte WITHOUT applying anything. Use it to show the mask first, to share one subject among later calls (grade_subject, add_text behindSubject, add_clip_effect subjectMode), or to check whether something is in the shot at all. Subjects are named in words ('person', 'phone', 'the red bag'; comma-separated words track several as one matte). Returns frames covered, frames where the subject is present, and the subject key 'track:<words>' for reuse as subject, behindSubject or subjectMode. Clips up to 90 s; repeat calls on the same clip and subject reuse the cache. threshold (detection confidence) 0.1-0.9, default 0.5; lower it to 0.3 when a text prompt finds nothing.)",
           {string("clipId", R"(Footage clip id)"),
            string("subject",
                   R"(What to track, in words: 'person', 'phone', 'the red bag', 'person, hand')"),
            number(
                "threshold",
                R"(Detection confidence 0.1-0.9, default 0.5. Lower to 0.3 if a text prompt finds nothing.)")},
           {"clipId", "subject"}),
      tool(
          "update_clip_effect",
          R"(Changes a stage already on a clip: the same fields as add_clip_effect, and only what you pass changes. enabled toggles a stage without losing its settings (A/B). index moves the stage in the chain: order changes the picture.)",
          {string("clipId", R"(Clip id)"),
           string("effectId", R"(Effect id from add_clip_effect or get_project_state)"),
           boolean("enabled", R"(Toggle without discarding the settings)"),
           number("amount", R"(Mix 0..100)"),
           number("index",
                  R"(Move the stage to this position in the chain — order changes the picture)")},
          {"clipId", "effectId"}),
      tool(
          "remove_clip_effect",
          R"(Deletes a stage from a clip's look chain; effectId 'all' clears the whole chain in one call.)",
          {string("clipId", R"(Clip id)"),
           string("effectId", R"(Effect id, or 'all' to clear the chain)")},
          {"clipId", "effectId"}),
      tool(
          "list_luts",
          R"(Lists the available colour LUTs: built-in looks and imported .cube files (import_lut).)",
          {}),
      tool(
          "detect_cameras",
          R"(Groups the footage by camera and finds log-encoded (flat, grey) sources. Returns one group per camera with make and model, a suggestedInput when the picture reads as log (one of "vlog", "slog3", "clog3", "logC3", "logC4", "nlog", "dlog"; empty or "rec709" means as shot), and the clip ids still unconverted. ALWAYS run it before grading a shoot not graded yet: convert log clips with set_clip_grade {clipId, input} first, then build the look on top. scope is "timeline" (default) or "library".)",
          {string("scope", R"(timeline (default) or library)")}),
      tool(
          "import_lut",
          R"(Imports one .cube file, or every .cube file in a folder, into qor's looks. Imported LUTs persist, show in list_luts, and are applied with set_clip_grade lutName and lutMix. A name already taken imports under a numbered name (the result's "imported" gives the names to use) unless replace is true.)",
          {string("path", R"(Absolute path to a .cube file or a folder of them, ~ allowed)"),
           boolean(
               "replace",
               R"(Overwrite an imported LUT of the same file name (built-in looks are never replaced). Default false.)")},
          {"path"}),
      tool(
          "capture_frame",
          R"(Renders one frame of the project and returns the image plus scope stats (per-channel mean, distribution over shadows, mids and highlights, clipping percentages), for grading and design checks: capture, adjust, capture again. For an overview of footage use survey_footage; never scan long material one capture at a time. The time defaults to the playhead.)",
          {number("atSeconds", R"(Time to render; defaults to the playhead)")}),
  };
}

}  // namespace ToolFamilies
