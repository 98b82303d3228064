#include "Agent/Executor/Tools/Picture/EffectTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Support/SubjectMasking.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/AgentTools.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Model/ModelJson.h"

namespace EffectTools {

namespace {

using ToolOutput::fail;

using EditTools::Edit;

QString kindList() {
  QStringList kinds;
  for (ClipEffect::Kind kind : allClipEffectKinds())
    if (kind != ClipEffect::Kind::unknown) kinds.append(clipEffectKindRawValue(kind));
  return QStringLiteral("kind must be one of: ") + kinds.join(QStringLiteral(", "));
}

QCoro::Task<ToolResult> addClipEffect(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  if (!clipID) co_return fail(QStringLiteral("clipId required"));
  const auto kindText = ToolInput::text(input, QStringLiteral("kind"));
  const auto kind = kindText ? clipEffectKindFromRawValue(*kindText) : std::nullopt;
  if (!kind || *kind == ClipEffect::Kind::unknown) co_return fail(kindList());
  const ClipEffect stage =
      ClipEffectInput::buildEffect(*kind, input, ToolServices::of(context).storeEdits.subjectMode);
  if (const auto complaint = ClipEffectInput::complaint(stage)) co_return fail(*complaint);

  const bool all = *clipID == u"all";
  int affected = 0;
  QList<VideoClip> masked;  // the clips whose new stage needs subject mattes
  const bool subject = stage.mask && stage.mask->kind == EffectMask::Kind::subject;
  const auto outcome = edit.apply(*context.store, [&](ProjectState& s) {
    masked.clear();
    for (qsizetype i = 0; i < s.clips.size(); ++i) {
      const VideoClip& c = s.clips.at(i);
      if (!all && !ToolInput::matchesIdText(*clipID, c.id)) continue;
      if (s.lockedVideoTracks.contains(c.track)) continue;
      ClipEffect copy = stage;
      if (affected > 0) copy.id = QUuid::createUuid();
      s.clips[i].effects.append(copy);
      if (subject) masked.append(c);
      ++affected;
    }
  });
  if (outcome == Edit::Outcome::cancelled)
    co_return ToolResult::fromJson(EditTools::stoppedError());
  if (affected < 1) co_return fail(QStringLiteral("Clip not found, or its track is locked"));
  const QString note =
      affected == 1 ? QStringLiteral("Stage ") + clipEffectKindRawValue(*kind) +
                          QStringLiteral(" appended. Order matters — chains render in list order.")
                    : QStringLiteral(
                          "Each clip got its own stage; read get_project_state for "
                          "their ids.");
  QJsonObject result{
      {"ok", true}, {"effectId", uuidText(stage.id)}, {"clipsAffected", affected}, {"note", note}};
  // A subject mask needs mattes: they are started now, the first one's
  // status reported.
  QString matte;
  for (const VideoClip& c : masked) {
    const QString status = SubjectMasking::prepareEffect(ToolServices::of(context).subjects, c,
                                                         *stage.mask, context.store->state());
    if (matte.isEmpty()) matte = status;
  }
  if (!matte.isEmpty()) result.insert("matte", matte);
  co_return ToolResult::fromJson(result);
}

QCoro::Task<ToolResult> updateClipEffect(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  const auto effectID = ToolInput::text(input, QStringLiteral("effectId"));
  if (!clipID || !effectID) co_return fail(QStringLiteral("clipId and effectId required"));
  const StoreEdits::EffectUpdate update = StoreEdits::updateClipEffect(
      edit, *context.store, ToolServices::of(context).storeEdits, *clipID, *effectID, input);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (!update.found)
    co_return fail(QStringLiteral("No such effect on that clip, or its track is locked"));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}, {"index", update.index}});
}

QCoro::Task<ToolResult> removeClipEffect(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const auto clipID = ToolInput::text(input, QStringLiteral("clipId"));
  const auto effectID = ToolInput::text(input, QStringLiteral("effectId"));
  if (!clipID || !effectID) co_return fail(QStringLiteral("clipId and effectId required"));
  const int removed = StoreEdits::removeClipEffect(edit, *context.store, *clipID, *effectID);
  if (edit.cancelled()) co_return ToolResult::fromJson(EditTools::stoppedError());
  if (removed < 1) co_return fail(QStringLiteral("No such effect, or its track is locked"));
  co_return ToolResult::fromJson(QJsonObject{{"ok", true}, {"removed", removed}});
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      withMergedProperties(
          withMergedProperties(
              tool(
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
                   string("kind",
                          R"(grade|curves|hueShift|grain|glow|halation|chromaAb|vignette|blur)"),
                   number("amount", R"(Mix 0..100, default 100)"),
                   object(
                       "curves",
                       R"(For kind=curves: {master:[{x,y}], red:[...], green:[...], blue:[...]}, values 0..1)"),
                   array(
                       "shifts", "object",
                       R"(For kind=hueShift: [{centerHue 0-360, range degrees, hueDelta degrees, satScale, lumScale}])"),
                   number("grainAmount", R"(0..100)"),
                   number("grainSize", R"(1 = 35mm at 1080p, higher = 16mm)"),
                   number("shadowBias", R"(0..100, how far grain stays out of the highlights)"),
                   number("threshold", R"(Bloom: luma % above which highlights bloom)"),
                   number("radius", R"(Bloom radius px at 1080p)"),
                   number("strength", R"(Bloom strength 0..100)"),
                   string("tintHex", R"(Bloom tint like #FF6130)"),
                   number("vignetteAmount", R"(Corner darkening 0..100)"),
                   number("vignetteRadius", R"(Where falloff starts, 0..100)"),
                   number("chromaStrength", R"(Channel separation px at 1080p, 2-8 is plausible)"),
                   boolean("cornerOnly", R"(Aberration in the corners only (default true))"),
                   number("blurRadius", R"(Gaussian radius px)"),
                   string(
                       "maskKind",
                       R"(shape|subject|colorRange — scope this stage. Omit for the whole frame. colorRange is an HSL qualifier (pull a colour: the sky, a jacket, the greens) — set keyHex or keyHue plus keyRange.)"),
                   string("maskShape", R"(ellipse|rect)"),
                   number("maskX", R"(Centre, fraction of width (0..1))"),
                   number("maskY", R"(Centre, fraction of height, 0 is top)"),
                   number("maskWidth", R"(Fraction of canvas width)"),
                   number("maskHeight", R"(Fraction of canvas height)"),
                   number("maskFeather", R"(Edge softness 0..1; hard edges read as cutouts)"),
                   boolean("maskInverted",
                           R"(Flip the matte — how you get 'everything EXCEPT the subject')"),
                   number("subjectIndex",
                          R"(Which detected subject (foreground mode); omit for all)"),
                   string(
                       "subjectMode",
                       R"(For maskKind=subject: what to isolate, in words: 'person' (default) or anything nameable ('phone', 'the red bag', 'person, hand'). Tracked through the clip.)")},
                  {"clipId", "kind"}),
              AgentTools::gradeProps(QStringLiteral("For kind=grade: "))),
          AgentTools::keyProps()),
      {.body = addClipEffect});
  table.add(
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
      {.body = updateClipEffect});
  table.add(
      tool(
          "remove_clip_effect",
          R"(Deletes a stage from a clip's look chain; effectId 'all' clears the whole chain in one call.)",
          {string("clipId", R"(Clip id)"),
           string("effectId", R"(Effect id, or 'all' to clear the chain)")},
          {"clipId", "effectId"}),
      {.body = removeClipEffect});
}

}  // namespace EffectTools
