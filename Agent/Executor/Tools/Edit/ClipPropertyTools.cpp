// "set_clip_speed", "set_clip_audio", "set_clip_transform",
// "set_clip_opacity" and "set_clip_blend": one property group of one clip,
// one undo step per call that changes something and none otherwise.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"

#include <QStringList>

#include <algorithm>

namespace {

using ToolOutput::fail;

using EditTools::Edit;
using ToolOutput::r3;

ToolResult ok(QJsonObject extra = {}) {
  extra.insert("ok", true);
  return ToolResult::fromJson(extra);
}

QCoro::Task<ToolResult> setClipSpeed(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const auto speed = ToolInput::number(input, QStringLiteral("speed"));
  if (!idText || !speed || !(*speed > 0.05 && *speed <= 16))
    co_return fail(QStringLiteral("clipId and speed (0.05..16) required"));
  const int i = EditTools::clipIndexByText(store.state(), *idText);
  if (i < 0) co_return fail(QStringLiteral("Clip not found"));
  const QUuid id = store.state().clips.at(i).id;
  if (DocumentQueries::isItemLocked(store.state(), id))
    co_return fail(QStringLiteral("That clip's track is locked"));
  const EditorOps::PackOptions pack{.magnetic = context.magnetic};
  edit.apply(store, [&](ProjectState& s) {
    const int k = EditTools::clipIndexByText(s, *idText);
    if (k < 0) return;
    const double oldEnd = s.clips.at(k).timelineEnd();
    s.clips[k].speed = *speed;
    // The sound retimes with the picture: a same-file linked sound folds in.
    if (*speed != 1) EditorOps::mergeLinkedAudioForRetime(k, s);
    const double newEnd = s.clips.at(k).timelineEnd();
    if (newEnd > oldEnd) EditorOps::ripple(oldEnd, newEnd - oldEnd, {}, s);
    EditorOps::packPrimary(s, pack);
  });
  co_return ok();
}

QCoro::Task<ToolResult> setClipAudio(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  if (!idText) co_return fail(QStringLiteral("clipId required"));
  const ProjectState& state = store.state();
  const int video = EditTools::clipIndexByText(state, *idText);
  const int audio = video < 0 ? EditTools::audioIndexByText(state, *idText) : -1;
  if (video >= 0 && DocumentQueries::isItemLocked(state, state.clips.at(video).id))
    co_return fail(QStringLiteral("That clip's track is locked"));
  if (audio >= 0 && DocumentQueries::isItemLocked(state, state.audio.at(audio).id))
    co_return fail(QStringLiteral("That clip's track is locked"));
  if (video < 0 && audio < 0) co_return fail(QStringLiteral("Clip not found"));

  const auto muted = ToolInput::boolean(input, QStringLiteral("muted"));
  const auto volume = ToolInput::number(input, QStringLiteral("volume"));
  const auto gainDb = ToolInput::number(input, QStringLiteral("gainDb"));
  const auto fadeIn = ToolInput::number(input, QStringLiteral("fadeInSeconds"));
  const auto fadeOut = ToolInput::number(input, QStringLiteral("fadeOutSeconds"));
  const auto applyTo = [&](auto& item) {
    if (muted) item.isMuted = *muted;
    if (volume) item.volume = std::clamp(*volume, 0.0, 1.0);
    if (gainDb) item.gainDb = std::clamp(*gainDb, -60.0, 40.0);
    if (fadeIn) item.fadeIn = std::clamp(*fadeIn, 0.0, 10.0);
    if (fadeOut) item.fadeOut = std::clamp(*fadeOut, 0.0, 10.0);
  };
  edit.apply(store, [&](ProjectState& s) {
    if (video >= 0)
      applyTo(s.clips[video]);
    else
      applyTo(s.audio[audio]);
  });
  co_return ok();
}

QCoro::Task<ToolResult> setClipTransform(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto id = ToolInput::id(input, QStringLiteral("clipId"));
  const ProjectState& state = store.state();
  const auto found = id ? std::find_if(state.clips.begin(), state.clips.end(),
                                       [&](const VideoClip& c) { return c.id == *id; })
                        : state.clips.end();
  if (found == state.clips.end()) co_return fail(QStringLiteral("No clip with that id"));
  const VideoClip clip = *found;
  if (DocumentQueries::isItemLocked(state, clip.id))
    co_return fail(QStringLiteral("That clip is on a locked track"));

  ClipTransform t = clip.transform.value_or(ClipTransform{});
  const auto scale = ToolInput::number(input, QStringLiteral("scale"));
  const auto x = ToolInput::number(input, QStringLiteral("x"));
  const auto y = ToolInput::number(input, QStringLiteral("y"));
  const QJsonValue animateValue = input.value(QStringLiteral("animate"));
  const bool animate = animateValue.isObject();
  if (scale) t.scale = *scale;
  if (x) t.x = *x;
  if (y) t.y = *y;
  if (const auto r = ToolInput::number(input, QStringLiteral("rotateDeg"))) t.rotateDeg = *r;
  if (const auto f = ToolInput::boolean(input, QStringLiteral("flipHorizontal"))) t.flipH = *f;
  if (const auto f = ToolInput::boolean(input, QStringLiteral("flipVertical"))) t.flipV = *f;
  // Keyframes and a ramp animate scale and position; they give way only when
  // the call sets one of those. A rotation or a flip keeps them.
  if (scale || x || y || animate) {
    t.ramp.reset();
    t.keyframes.reset();
  }
  t.scale = std::min(std::max(t.scale, 1.0), 6.0);
  if (animate) {
    const QJsonObject a = animateValue.toObject();
    ClipTransform::Ramp ramp;
    ramp.toScale = std::min(
        std::max(ToolInput::number(a, QStringLiteral("toScale")).value_or(t.scale), 1.0), 6.0);
    ramp.toX = ToolInput::number(a, QStringLiteral("toX")).value_or(t.x);
    ramp.toY = ToolInput::number(a, QStringLiteral("toY")).value_or(t.y);
    ramp.startSec = ToolInput::number(a, QStringLiteral("startSec")).value_or(0);
    ramp.endSec = ToolInput::number(a, QStringLiteral("endSec"))
                      .value_or(clip.effectiveDuration() * clip.playRate());
    ramp.easing =
        ToolInput::text(a, QStringLiteral("easing")).value_or(QStringLiteral("easeInOut"));
    t.ramp = ramp;
  }
  const std::optional<ClipTransform> stored =
      t.isIdentity() ? std::nullopt : std::optional<ClipTransform>(t);
  edit.apply(store, [&](ProjectState& s) {
    for (qsizetype k = 0; k < s.clips.size(); ++k)
      if (s.clips.at(k).id == clip.id) {
        s.clips[k].transform = stored;
        break;
      }
  });

  QJsonObject result{
      {"scale", r3(t.scale)},
      {"x", r3(t.x)},
      {"y", r3(t.y)},
      {"note", QStringLiteral("Verify with capture_frame inside this clip's time range.")}};
  if (t.ramp && animate)
    result.insert("animating", QJsonObject{{"toScale", r3(t.ramp->toScale)},
                                           {"fromSec", r3(t.ramp->startSec)},
                                           {"toSec", r3(t.ramp->endSec)}});
  if (!animate && (t.ramp || t.keyframes))
    result.insert("note", QStringLiteral("The clip's existing animation (ramp or keyframes) was "
                                         "kept. Verify with capture_frame inside this clip's time "
                                         "range."));
  co_return ok(result);
}

QCoro::Task<ToolResult> setClipOpacity(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const auto opacity = ToolInput::number(input, QStringLiteral("opacity"));
  if (!idText || !opacity) co_return fail(QStringLiteral("clipId and opacity (0..1) required"));
  const double value = std::clamp(*opacity, 0.0, 1.0);
  const ProjectState& state = store.state();
  int video = EditTools::clipIndexByText(state, *idText);
  if (video >= 0 && state.lockedVideoTracks.contains(state.clips.at(video).track)) video = -1;
  int motion = video < 0 ? EditTools::motionIndexByText(state, *idText) : -1;
  if (motion >= 0 && state.lockedVideoTracks.contains(state.motions.at(motion).track)) motion = -1;
  if (video < 0 && motion < 0)
    co_return fail(QStringLiteral("Clip not found, or its track is locked"));

  edit.apply(store, [&](ProjectState& s) {
    if (video >= 0) {
      s.clips[video].opacity = value;
      return;
    }
    // A motion clip has no opacity of its own: each top-level layer keeps
    // its own strength relative to the others, scaled by the value.
    for (MotionLayer& layer : s.motions[motion].spec.layers) layer.opacity *= value;
  });
  QJsonObject result{{"opacity", value}};
  if (motion >= 0)
    result.insert("note", QStringLiteral("Motion clip: each top-level layer's own opacity was "
                                         "multiplied by this value, so another call multiplies "
                                         "again."));
  if (value <= 0.05)
    result.insert(
        "warning",
        QStringLiteral(
            "This clip is now INVISIBLE. If the user asked to hide it, fine — otherwise this is "
            "almost never right (e.g. to change a background, put a color layer on a LOWER track "
            "or re-render; do not zero out content). capture_frame and confirm the content the "
            "user cares about is still visible."));
  co_return ok(result);
}

QCoro::Task<ToolResult> setClipBlend(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  ProjectStore& store = *context.store;
  const auto idText = ToolInput::idText(input, QStringLiteral("clipId"));
  const auto modeText = ToolInput::text(input, QStringLiteral("mode"));
  const auto mode = modeText ? blendModeFromRawValue(*modeText) : std::nullopt;
  if (!idText || !mode) {
    QStringList names;
    for (BlendMode m : allBlendModes()) names.append(blendModeRawValue(m));
    co_return fail(QStringLiteral("clipId and mode required; mode is one of: ") +
                   names.join(QStringLiteral(", ")));
  }
  const ProjectState& state = store.state();
  const int i = EditTools::clipIndexByText(state, *idText);
  if (i < 0 || state.lockedVideoTracks.contains(state.clips.at(i).track))
    co_return fail(QStringLiteral("Footage clip not found, or its track is locked"));
  edit.apply(store, [&](ProjectState& s) { s.clips[i].blendMode = *mode; });
  co_return ok(QJsonObject{{"mode", blendModeRawValue(*mode)}});
}

}  // namespace

namespace ClipPropertyTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "set_clip_speed",
          R"(Changes a clip's playback speed as a multiplier: 2 is twice as fast, 0.5 is slow motion. Speeding up leaves a gap (close_gaps after); slowing down ripples downstream automatically.)",
          {string("clipId", R"(Clip id)"), number("speed", R"(Speed multiplier)")},
          {"clipId", "speed"}),
      {.body = setClipSpeed, .chipLabel = [](const Input& in) {
         if (const auto speed = in.number("speed"))
           return QStringLiteral("Setting speed to ") + QString::asprintf("%.3g", *speed) + kTimes;
         return QStringLiteral("Changing speed");
       }});
  table.add(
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
      {.body = setClipAudio, .chipLabel = fixed("Adjusting the sound")});
  table.add(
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
      {.body = setClipTransform, .chipLabel = [](const Input& in) {
         if (in.fields.contains(QLatin1String("animate"))) return QStringLiteral("Pushing in");
         const auto scale = in.number("scale");
         if (scale && *scale > 1.0)
           return QStringLiteral("Punching in to ") + QString::asprintf("%.3g", *scale) + kTimes;
         return QStringLiteral("Reframing a clip");
       }});
  table.add(
      tool(
          "set_clip_opacity",
          R"(Sets a clip's composite opacity from 0 (invisible) to 1 (solid), on footage clips and on motion and text clips: overlays, picture-in-picture, washes, ghosted footage.)",
          {string("clipId", R"(Clip or motion clip id)"), number("opacity", R"(0..1)")},
          {"clipId", "opacity"}),
      {.body = setClipOpacity});
  table.add(
      tool(
          "set_clip_blend",
          R"(Sets how a footage clip composites over the layers below it. "screen" for overlays on black (film grain, light leaks, burn transitions, dust); "multiply" for overlays on white (mattes, borders, vignettes); "overlay" or "softLight" for texture with contrast; "add" for glows; "normal" to reset. Tune the intensity with set_clip_opacity. The clip must be on a track ABOVE what it blends over.)",
          {string("clipId", R"(Footage clip id (must be on a track above what it blends over))"),
           string("mode", R"(normal, screen, multiply, overlay, softLight, or add)")},
          {"clipId", "mode"}),
      {.body = setClipBlend, .chipLabel = [](const Input& in) {
         if (const auto m = in.string("mode"))
           return QStringLiteral("Blending (") + *m + QLatin1Char(')');
         return QStringLiteral("Setting the blend");
       }});
}

}  // namespace ClipPropertyTools
