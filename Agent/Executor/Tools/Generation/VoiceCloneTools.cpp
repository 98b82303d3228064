// "isolate_voice_on_clip" and "clone_voice_from_clip".

#include "Agent/Executor/Tools/Generation/VoiceCloneTools.h"

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/Takes/VoiceCloning.h"
#include "Engine/Takes/VoiceConsent.h"
#include "Platform/Cancel.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <exception>

namespace VoiceCloneTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using EditTools::Edit;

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
const QString kWithdrawnStudioNote = QStringLiteral(
    " The voice is isolated; the STUDIO re-render was not made. Tell the user; "
    "clone_voice_from_clip asks their consent again.");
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
  const AudioClip* item = nullptr;
  for (const AudioClip& a : store->state().audio)
    if (a.id == *clipID) item = &a;
  if (!item) co_return fail(EnhanceTakes::kNoAudioItem);
  // The item's sound goes to the sound studio.
  if (const auto refused = FileTools::uploadRefusal(item->sourceURL, store->state()))
    co_return json(FileTools::refusalResult(*refused));

  if (!context.takes) co_return fail(QStringLiteral("Voice enhancement is not available here"));
  EnhanceTakes& takes = context.takes->enhance();
  EnhanceTakes::Request request;
  request.store = store;
  request.cancel = cancel;
  request.commit = [edit](ProjectStore& s, const ProjectStore::Change& change) {
    return edit.commit(s, change);
  };
  QCoro::Task<EnhanceTakes::Outcome> enhancing = takes.enhanceGroup(*clipID, request);
  const EnhanceTakes::Outcome outcome = co_await std::move(enhancing);
  if (edit.cancelled() || !store) co_return stopped();
  if (outcome.error) co_return json(ToolFailure::result(*outcome.error, kIsolateLabel));
  if (outcome.failure)
    co_return json(
        ToolFailure::result(QorError::generationFailed(*outcome.failure), kIsolateLabel));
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
  const VoiceProfile voice = profiles.last();
  if (takes.services().withdrawn && takes.services().withdrawn(voice.voiceId)) {
    result.insert("studio", false);
    result.insert("note", VoiceRegistry::withdrawnText(voice.name) + kWithdrawnStudioNote);
    co_return json(result);
  }
  takes.renderStudio(*outcome.groupID, voice.voiceId);
  result.insert("studio", true);
  result.insert("note", kStudioNote);
  co_return json(result);
}

// ---- "clone_voice_from_clip" ------------------------------------------------

const QString kCloneFailureLabel = QStringLiteral("clone_voice");
const QString kDeclined =
    QStringLiteral("The user declined voice cloning. Don't ask again; work without voiceover.");
const QString kAskedElsewhere = QStringLiteral(
    "qor is asking the user about voice cloning in its chat right now. Wait for their answer, "
    "then call clone_voice_from_clip again.");
const QString kFullyKnownNote = QStringLiteral(
    "qor already knows this voice fully; no new sample needed. It speaks by default now.");
const QString kImprovedNote = QStringLiteral(
    "qor already knew this voice \u2014 this footage made it better. It speaks by default now.");

bool isCancelled(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const CancelledError&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The clip the call names: its file and the range it uses, in seconds of
// the file.
struct Speaker {
  QString name;
  QUrl url;
  double sourceStart = 0;
  double sourceDuration = 0;
};

std::optional<Speaker> speakerOf(const ProjectState& s, const QUuid& id) {
  for (const VideoClip& c : s.clips)
    if (c.id == id) return Speaker{c.name, c.sourceURL, c.sourceStart, c.sourceDuration};
  for (const AudioClip& a : s.audio)
    if (a.id == id) return Speaker{a.name, a.sourceURL, a.sourceStart, a.sourceDuration};
  return std::nullopt;
}

QJsonObject learnedResult(const GlobalVoice& voice, const QString& note) {
  return QJsonObject{
      {"ok", true}, {"voiceId", voice.voiceId}, {"name", voice.name}, {"note", note}};
}

QCoro::Task<ToolResult> cloneVoiceFromClip(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const std::optional<QUuid> clipId = ToolInput::id(input, QStringLiteral("clipId"));
  if (!clipId) co_return fail(kClipIdRequired);
  if (!store) co_return stopped();
  const std::optional<Speaker> speaker = speakerOf(store->state(), *clipId);
  if (!speaker) co_return fail(QStringLiteral("No clip or audio item with that id"));
  // A sample of the clip's sound goes to the sound studio: judged before
  // the owner is asked.
  if (const auto refused = FileTools::uploadRefusal(speaker->url, store->state()))
    co_return json(FileTools::refusalResult(*refused));
  const VoiceCloning::Services services = ToolServices::of(context).voiceCloning;

  // The owner's yes, asked on the card without a time limit; a no holds
  // until the application quits, unless a yes is stored meanwhile.
  VoiceConsent& consent = services.consent();
  if (!consent.isStored()) {
    if (consent.cloneDeclined()) co_return fail(kDeclined);
    // The card already asks for another flow: no answer of the owner's.
    if (consent.isPresenting()) co_return fail(kAskedElsewhere);
    QCoro::Task<bool> asking = consent.request(speaker->name);
    if (!co_await std::move(asking)) {
      consent.rememberCloneDeclined();
      co_return fail(kDeclined);
    }
  }
  if (!store || edit.cancelled()) co_return stopped();

  VoiceRegistry& registry = services.registry();
  // A fully learned voice is only attached: no excerpt is cut or sent.
  const auto attachFullyKnown = [&](const GlobalVoice& voice) -> ToolResult {
    if (edit.apply(*store, [&](ProjectState& s) {
          VoiceCloning::adopt(s, voice.voiceId, voice.name);
        }) == Edit::Outcome::cancelled)
      return stopped();
    return json(learnedResult(voice, kFullyKnownNote));
  };
  if (const std::optional<GlobalVoice> known = registry.yourVoice();
      known && known->sampleSeconds >= VoiceCloning::kFullyLearned)
    co_return attachFullyKnown(*known);

  const VoiceCloning::Window window =
      VoiceCloning::bestSampleWindow(services, speaker->url, VoiceCloning::kMinSeconds,
                                     VoiceCloning::kMaxSeconds)
          .value_or(VoiceCloning::Window{
              speaker->sourceStart,
              std::min(speaker->sourceDuration, VoiceCloning::kFallbackSeconds)});
  QString excerpt;
  try {
    QCoro::Task<QString> cutting =
        services.excerpt(speaker->url, window.start, window.duration, cancel);
    excerpt = co_await std::move(cutting);
  } catch (...) {
    if (isCancelled(std::current_exception()) || edit.cancelled()) co_return stopped();
    co_return json(ToolFailure::result(std::current_exception(), kCloneFailureLabel));
  }
  QCoro::Task<Result<QString>> cleaning = services.isolate(excerpt, cancel);
  const Result<QString> cleaned = co_await std::move(cleaning);
  if (!cleaned && (cleaned.error().isCancelled() || edit.cancelled())) co_return stopped();
  // Without a clean voice the raw excerpt is sent instead.
  const QString sample = cleaned ? *cleaned : excerpt;
  if (!store || edit.cancelled()) co_return stopped();

  const std::optional<QString> asked = ToolInput::text(input, QStringLiteral("name"));
  const QString name = asked ? *asked : VoiceCloning::kVoiceName;
  const QString sourceName = QFileInfo(speaker->url.toLocalFile()).fileName();
  const std::optional<GlobalVoice> learned = registry.yourVoice();
  if (learned && learned->sampleSeconds >= VoiceCloning::kFullyLearned)
    co_return attachFullyKnown(*learned);

  QCoro::Task<Result<QString>> cloning =
      learned ? services.clone(learned->name, sample, learned->voiceId, cancel)
              : services.clone(QStringLiteral("qor: ") + name, sample, std::nullopt, cancel);
  const Result<QString> cloned = co_await std::move(cloning);
  if (!cloned) {
    if (cloned.error().isCancelled() || edit.cancelled()) co_return stopped();
    co_return json(ToolFailure::result(cloned.error(), kCloneFailureLabel));
  }
  const QString voiceId = *cloned;
  if (!store || edit.cancelled()) co_return stopped();

  // The project first (refused once the call is stopped), then the registry.
  if (learned) {
    if (edit.apply(*store, [&](ProjectState& s) {
          VoiceCloning::adopt(s, learned->voiceId, learned->name);
        }) == Edit::Outcome::cancelled)
      co_return stopped();
    const QString kept = VoiceCloning::keepSample(sample, registry);
    registry.recordSample(learned->voiceId, window.duration, kept, sourceName);
    co_return json(learnedResult(*learned, kImprovedNote));
  }
  if (edit.apply(*store, [&](ProjectState& s) { VoiceCloning::adopt(s, voiceId, name); }) ==
      Edit::Outcome::cancelled)
    co_return stopped();
  QUuid profileId;
  for (const VoiceProfile& p : store->state().voiceProfiles)
    if (p.voiceId == voiceId) profileId = p.id;
  GlobalVoice voice;
  voice.name = name;
  voice.voiceId = voiceId;
  voice.sourceNames = {sourceName};
  voice.sampleSeconds = window.duration;
  voice.sampleFiles = {QFileInfo(VoiceCloning::keepSample(sample, registry)).fileName()};
  registry.registerVoice(voice);
  const qint64 seconds = qint64(std::trunc(window.duration));
  co_return json(QJsonObject{
      {"ok", true},
      {"voiceProfileId", uuidText(profileId)},
      {"voiceId", voiceId},
      {"name", name},
      {"sampledSeconds", seconds},
      {"note", QStringLiteral("Voice learned from the cleanest ") + QString::number(seconds) +
                   QStringLiteral("s of speech and saved \u2014 it follows the user into every "
                                  "project now. generate_voiceover and fix_spoken_line speak in "
                                  "it by default.")}});
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "isolate_voice_on_clip",
          R"(Sound enhancement: THE tool for 'make this sound better' or 'clean up the audio'. Strips background noise (traffic, hum, room tone, wind, music) and leaves studio-quality speech. Works on AUDIO timeline items; for a video clip's embedded audio run separate_audio first. The clip keeps its exact timing. Afterwards a strength card opens under your message, where the user A/B-compares against the unprocessed sound and softens the effect: apply it ONCE and never re-run it to adjust. Results are cached per source. studio true selects the studio tier: the same performance re-rendered through the creator's cloned voice (speech-to-speech), which gives an outdoor or phone microphone a studio microphone's body; it needs the project's cloned voice (clone_voice_from_clip, with consent, first) and makes a second service call.)",
          {string("clipId", R"(Id of the audio timeline item to clean)"),
           boolean(
               "studio",
               R"(Also re-render through the creator's cloned voice for studio-mic body (needs a cloned voice). Default false.)")},
          {"clipId"}),
      {.body = isolateVoiceOnClip,
       .timeLimit = 600,
       .paid = true,
       .chipLabel = fixed("Cleaning up the voice")});
  table.add(
      tool(
          "clone_voice_from_clip",
          R"(Clones the creator's voice from their own footage so qor can speak missing words in it: fix a flubbed word, fill a gap, add a pickup line. From a clip with clean speech it extracts up to 60 s, cleans it, and creates the voice. CONSENT is required: the first call shows the user a consent dialog; if they decline, respect it and stop offering. Only ever clone the voice of the person in the footage, for their own project. The voice is saved on the project and used by generate_voiceover, fix_spoken_line and the studio tier of isolate_voice_on_clip.)",
          {string("clipId",
                  R"(Timeline clip (video or audio) with clean speech from the voice's owner)"),
           string("name", R"(Label for the voice, e.g. the speaker's first name)")},
          {"clipId"}),
      {.body = cloneVoiceFromClip,
       .timeLimit = 600,
       .paid = true,
       .chipLabel = fixed("Learning the voice")});
}

}  // namespace VoiceCloneTools
