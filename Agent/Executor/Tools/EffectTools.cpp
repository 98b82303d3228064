#include "Agent/Executor/Tools/EffectTools.h"

#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/StoreEdits.h"
#include "Agent/Subject/SubjectMasking.h"
#include "Engine/Effects/ClipEffectInput.h"
#include "Engine/Model/ModelJson.h"

namespace EffectTools {

namespace {

using EditTools::Edit;

ToolResult fail(const QString& text) { return ToolResult::fromJson(ToolOutput::error(text)); }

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
      ClipEffectInput::buildEffect(*kind, input, StoreEdits::services().subjectMode);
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
    const QString status = SubjectMasking::prepareEffect(c, *stage.mask, context.store->state());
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
  const StoreEdits::EffectUpdate update =
      StoreEdits::updateClipEffect(edit, *context.store, *clipID, *effectID, input);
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

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("add_clip_effect"), addClipEffect);
  table.insert(QStringLiteral("update_clip_effect"), updateClipEffect);
  table.insert(QStringLiteral("remove_clip_effect"), removeClipEffect);
}

}  // namespace EffectTools
