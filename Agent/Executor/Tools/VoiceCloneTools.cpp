// "isolate_voice_on_clip".

#include "Agent/Executor/Tools/VoiceCloneTools.h"

#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Run/ToolCallCancel.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Cancel.h"

#include <QPointer>
#include <QUuid>

#include <exception>

namespace VoiceCloneTools {

namespace {

using EditTools::Edit;

ToolResult json(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }
ToolResult fail(const QString& text) { return json(ToolOutput::error(text)); }
ToolResult stopped() { return json(EditTools::stoppedError()); }

const QString kIsolateLabel = QStringLiteral("isolate_voice");
const QString kIsolatedNote = QStringLiteral(
    "Voice isolated at full strength; timing unchanged. An adjustment card opened under your "
    "message \u2014 the user can A/B and soften the strength there, so don't re-run this tool for "
    "tweaks.");
const QString kNoCloneNote = QStringLiteral(
    "Isolated, but the STUDIO re-render needs the creator's cloned voice and this project has "
    "none. Offer clone_voice_from_clip (it asks the user for consent), then call this again with "
    "studio:true.");
const QString kStudioNote = QStringLiteral(
    "Isolated, and the studio re-render is cooking (speech-to-speech through the creator's "
    "voice); it swaps in when ready. The card lets the user A/B original / clean / studio.");

QCoro::Task<ToolResult> isolateVoiceOnClip(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const QJsonValue given = input.value(QStringLiteral("clipId"));
  const std::optional<QUuid> clipID =
      given.isString() ? ToolInput::parseId(given.toString()) : std::nullopt;
  if (!clipID) co_return fail(kClipIdRequired);
  const QString clipText = given.toString();
  if (!store) co_return stopped();
  for (const VideoClip& c : store->state().clips)
    if (c.id == *clipID) co_return fail(kVideoClip);
  bool found = false;
  for (const AudioClip& a : store->state().audio) found = found || a.id == *clipID;
  if (!found) co_return fail(EnhanceTakes::kNoAudioItem);

  EnhanceTakes& takes = EnhanceTakes::shared();
  EnhanceTakes::Request request;
  request.store = store;
  request.cancel = cancel;
  request.commit = [edit](ProjectStore& s, const ProjectStore::Change& change) {
    return edit.commit(s, change);
  };
  QCoro::Task<EnhanceTakes::Outcome> enhancing = takes.enhanceGroup(*clipID, request);
  const EnhanceTakes::Outcome outcome = co_await std::move(enhancing);
  if (edit.cancelled() || !store) co_return stopped();
  if (outcome.error) co_return json(ToolFailure::result(outcome.error, kIsolateLabel));
  if (outcome.failure)
    co_return json(ToolFailure::result(
        std::make_exception_ptr(AudioGen::AudioError::failed(*outcome.failure)), kIsolateLabel));
  if (!outcome.groupID) co_return stopped();

  const QJsonValue studio = input.value(QStringLiteral("studio"));
  QJsonObject result{{"ok", true}, {"clipId", clipText}};
  if (!studio.isBool() || !studio.toBool()) {
    result.insert("note", kIsolatedNote);
    co_return json(result);
  }
  const QList<VoiceProfile>& profiles = store->state().voiceProfiles;
  if (profiles.isEmpty()) {
    result.insert("studio", false);
    result.insert("note", kNoCloneNote);
    co_return json(result);
  }
  takes.renderStudio(*outcome.groupID, profiles.last().voiceId);
  result.insert("studio", true);
  result.insert("note", kStudioNote);
  co_return json(result);
}

}  // namespace

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("isolate_voice_on_clip"), isolateVoiceOnClip);
}

}  // namespace VoiceCloneTools
