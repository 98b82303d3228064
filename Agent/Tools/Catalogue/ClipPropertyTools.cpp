#include "Agent/Tools/Catalogue/ToolFamilies.h"
#include "Agent/Tools/Catalogue/ToolSchema.h"

namespace ToolFamilies {

using namespace ToolSchema;

QList<QJsonObject> clipPropertyTools() {
  return {
      tool(
          "add_transition",
          R"(Adds a cross dissolve at the cut right after the given clip. Both sides of the cut must touch (no gap), and each side needs unused source media beyond the cut. 0.3-0.7 s reads as professional. Default length 0.5 s.)",
          {string("afterClipId", R"(The clip whose end is the cut point)"),
           number("durationSeconds", R"(Dissolve length (default 0.5))")},
          {"afterClipId"}),
      tool("remove_transition",
           R"(Removes a transition by its id; transition ids appear in get_project_state.)",
           {string("transitionId", R"(Transition id)")}, {"transitionId"}),
      tool(
          "set_clip_speed",
          R"(Changes a clip's playback speed as a multiplier: 2 is twice as fast, 0.5 is slow motion. Speeding up leaves a gap (close_gaps after); slowing down ripples downstream automatically.)",
          {string("clipId", R"(Clip id)"), number("speed", R"(Speed multiplier)")},
          {"clipId", "speed"}),
      tool(
          "set_clip_audio",
          R"(Adjusts a clip's sound: mute/unmute, volume 0..1, gainDb -60..+40 (the ONLY way to make something louder), and fade-in and fade-out lengths in seconds (0..10). Works on video clips and audio items. For an imported video pair the sound lives on the LINKED AUDIO ITEM: target that id, not the muted video clip.)",
          {string("clipId", R"(Clip or audio item id)"), boolean("muted", R"(Mute the audio)"),
           number("volume", R"(Volume 0..1 (attenuation))"),
           number(
               "gainDb",
               R"(Level trim in decibels, -60..+40, applied on top of volume; the way to rescue a quietly recorded take (volume alone only turns down). Measure first with measure_audio: aim speech near -15 dBFS and check the signal-to-noise ratio, since boosting lifts room noise too.)"),
           number("fadeInSeconds", R"(Audio fade-in length, 0..10)"),
           number("fadeOutSeconds", R"(Audio fade-out length, 0..10)")},
          {"clipId"}),
      tool(
          "set_clip_opacity",
          R"(Sets a clip's composite opacity from 0 (invisible) to 1 (solid), on footage clips and on motion and text clips: overlays, picture-in-picture, washes, ghosted footage.)",
          {string("clipId", R"(Clip or motion clip id)"), number("opacity", R"(0..1)")},
          {"clipId", "opacity"}),
      tool(
          "set_clip_blend",
          R"(Sets how a footage clip composites over the layers below it. "screen" for overlays on black (film grain, light leaks, burn transitions, dust); "multiply" for overlays on white (mattes, borders, vignettes); "overlay" or "softLight" for texture with contrast; "add" for glows; "normal" to reset. Tune the intensity with set_clip_opacity. The clip must be on a track ABOVE what it blends over.)",
          {string("clipId", R"(Footage clip id (must be on a track above what it blends over))"),
           string("mode", R"(normal, screen, multiply, overlay, softLight, or add)")},
          {"clipId", "mode"}),
      tool(
          "set_clip_transform",
          R"(Scales, repositions, rotates or flips a footage clip on the canvas. scale 1 is untouched, 1.05-1.2 a normal push-in, 1.5 or more a hard crop. x/y shift the framing as fractions of the canvas (+x right, +y down). rotateDeg turns clockwise: 180 rights upside-down footage, 90 and 270 fix sideways phone shots, 0 resets. flipHorizontal mirrors left-right, flipVertical top-bottom. animate ramps scale, x and y over the clip's own (clip-local) seconds with an easing of linear, easeIn, easeOut or easeInOut: the slow push. scale 1 with no other value resets the transform.)",
          {string("clipId", R"(Clip id)"), number("scale", R"(1 = untouched, 1.05-1.2 = push-in)"),
           number("x", R"(Horizontal offset, fraction of canvas width, + is right)"),
           number("y", R"(Vertical offset, fraction of canvas height, + is down)"),
           number(
               "rotateDeg",
               R"(Clockwise degrees: 180 rights upside-down footage, 90/270 fix sideways shots, 0 resets)"),
           boolean("flipHorizontal", R"(Mirror left-right)"),
           boolean("flipVertical", R"(Mirror top-bottom)"),
           object("animate", R"(Ramp to these values over a window of CLIP-LOCAL seconds)",
                  {number("toScale", R"(Scale at the end of the ramp)"),
                   number("toX", R"(X at the end of the ramp)"),
                   number("toY", R"(Y at the end of the ramp)"),
                   number("startSec", R"(Clip-local second the ramp begins)"),
                   number("endSec", R"(Clip-local second the ramp ends)"),
                   string("easing", R"(linear | easeIn | easeOut | easeInOut)")})},
          {"clipId"}),
      tool(
          "reframe_clip",
          R"(Reframes a clip for another aspect ratio, 9:16 by default. Samples the clip every 0.5 s and finds the subject with on-device vision (faces first, then people, then visual attention), smooths the path so the crop glides, and writes transform keyframes that keep the subject centred inside the canvas with no edge showing. mode "center" skips tracking and gives a plain centre crop. When ratio is given the project's canvas ratio is set to it too. Verify with capture_frame inside the clip.)",
          {string("clipId", R"(Timeline video clip id)"),
           string("ratio",
                  R"(Target canvas: 9:16 (default), 1:1, 4:3, 16:9 — also applied to the project)"),
           string("mode", R"(subject (default) or center)")},
          {"clipId"}),
  };
}

}  // namespace ToolFamilies
