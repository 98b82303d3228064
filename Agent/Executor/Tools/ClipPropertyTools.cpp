// "set_clip_speed", "set_clip_audio", "set_clip_transform",
// "set_clip_opacity" and "set_clip_blend": one property group of one clip,
// one undo step per call that changes something and none otherwise.

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"

#include <QStringList>

#include <algorithm>

namespace {

using EditTools::Edit;
using ToolOutput::r3;

ToolResult fail(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }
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

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("set_clip_speed"), setClipSpeed);
  table.insert(QStringLiteral("set_clip_audio"), setClipAudio);
  table.insert(QStringLiteral("set_clip_transform"), setClipTransform);
  table.insert(QStringLiteral("set_clip_opacity"), setClipOpacity);
  table.insert(QStringLiteral("set_clip_blend"), setClipBlend);
}

}  // namespace ClipPropertyTools
