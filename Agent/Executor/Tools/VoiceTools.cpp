// "generate_voiceover".

#include "Agent/Executor/Tools/VoiceTools.h"
#include "Agent/Run/ToolCallCancel.h"

#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/AudioToolWrites.h"
#include "Agent/Executor/Tools/EditToolSupport.h"
#include "Agent/Executor/Tools/LibraryImport.h"
#include "Agent/Executor/Tools/PlacementTools.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Cancel.h"
#include "Platform/NotificationHub.h"

#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>

namespace VoiceTools {

namespace {

using EditTools::Edit;

ToolResult json(QJsonObject o) { return ToolResult::fromJson(std::move(o)); }
ToolResult fail(const QString& text) { return json(ToolOutput::error(text)); }
ToolResult stopped() { return json(EditTools::stoppedError()); }

constexpr double kShortestWindow = 1;  // seconds; a window at or below it is never fitted
constexpr double kFitTolerance = 0.15;
constexpr double kSlowest = 0.7;
constexpr double kFastest = 1.2;
const QString kFailureLabel = QStringLiteral("voiceover_generate");

const QString kNoVoice =
    QStringLiteral("No voice available \u2014 pass voiceId or clone_voice_from_clip first.");
const QString kLibraryNote =
    QStringLiteral("In the library, not placed. add_media_to_timeline with atSeconds to land it.");
const QString kAuditionNote = QStringLiteral(
    "Voiceover placed as an audition \u2014 the user hears takes and voices on a card under your "
    "reply. Never regenerate to try alternatives; say what you made and let them drive.");
const QString kNotPlacedNote = QStringLiteral(
    "The voiceover was made and is in the library, but it was NOT placed (see placementError), "
    "so no take card was opened. Do NOT regenerate it: place this mediaId with "
    "add_media_to_timeline at a time or lane that is free.");

using LibraryImport::isCancel;

bool missesWindow(std::optional<double> target, double seconds) {
  return target && *target > kShortestWindow && seconds > 0 &&
         std::abs(seconds - *target) / *target > kFitTolerance;
}

// One read of the line and its measured length.
struct Read {
  AudioGen::GeneratedAudio audio;
  double seconds = 0;
  std::exception_ptr error;
};

QCoro::Task<Read> speakOnce(QString text, QString voiceId, AudioGen::SpeechOptions options,
                            CancelFlag cancel) {
  Read read;
  try {
    QCoro::Task<AudioGen::GeneratedAudio> speaking =
        AudioGen::speak(text, voiceId, options, cancel);
    read.audio = co_await std::move(speaking);
  } catch (...) {
    read.error = std::current_exception();
    co_return read;
  }
  QCoro::Task<double> measuring = MusicTakes::duration(read.audio.path);
  read.seconds = co_await std::move(measuring);
  co_return read;
}

QCoro::Task<ToolResult> generateVoiceover(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const auto text = ToolInput::text(input, QStringLiteral("text"));
  if (!text || text->isEmpty()) co_return fail(QStringLiteral("text required"));
  // Settled before the first read: later changes of the sources do not
  // reach this call.
  const VoiceChoice voice = chooseVoice(ToolInput::text(input, QStringLiteral("voiceId")),
                                        voiceSources()(store->state()));
  if (voice.error) co_return fail(*voice.error);
  const std::optional<double> window = ToolInput::number(input, QStringLiteral("fitSeconds"));

  AudioGen::SpeechOptions options;  // the service's model, variant 0, nothing else
  QCoro::Task<Read> first = speakOnce(*text, voice.voiceId, options, cancel);
  Read read = co_await std::move(first);
  if (isCancel(read.error)) co_return stopped();
  if (read.error) co_return json(ToolFailure::result(read.error, kFailureLabel));
  std::optional<double> speed = fittedSpeed(window, read.seconds);
  if (speed) {
    // The first read stays in the sounds folder as a cache entry.
    options.speed = speed;
    options.variant = 1;
    QCoro::Task<Read> second = speakOnce(*text, voice.voiceId, options, cancel);
    read = co_await std::move(second);
    if (isCancel(read.error)) co_return stopped();
    if (read.error) co_return json(ToolFailure::result(read.error, kFailureLabel));
  }

  QCoro::Task<LibraryImport::Imported> importing =
      LibraryImport::generatedAudio(store, edit, read.audio);
  const LibraryImport::Imported imported = co_await std::move(importing);
  if (imported.cancelled()) co_return stopped();
  if (imported.error) co_return json(ToolFailure::result(imported.error, kFailureLabel));
  if (!store) co_return stopped();
  const MediaAsset asset = *imported.asset;

  QJsonObject result{{"ok", true},
                     {"mediaId", uuidText(asset.id)},
                     {"durationSeconds", read.seconds},
                     {"cached", read.audio.cached},
                     {"voice", voice.voiceName}};
  if (const std::optional<QString> note = fitNote(window, read.seconds))
    result.insert("fitNote", *note);
  const std::optional<double> at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) {
    result.insert("note", kLibraryNote);
    co_return json(result);
  }

  const double volume = ToolInput::clamped(input, QStringLiteral("volume"), 1.0, 0, 1);
  QJsonObject placing{{"mediaId", uuidText(asset.id)}, {"atSeconds", *at}};
  if (input.contains(QStringLiteral("lane")))
    placing.insert(QStringLiteral("track"), input.value(QStringLiteral("lane")));
  PlacementTools::PlacedSound placed;
  // The placement and the voice-over's level, fades and provisional mark
  // are one undo step.
  if (edit.apply(*store, [&](ProjectState& s) {
        placed = PlacementTools::placeSound(s, asset, placing);
        if (!placed.error) AudioToolWrites::writeVoiceOver(s, placed.clipID, volume);
      }) == Edit::Outcome::cancelled)
    co_return stopped();
  if (placed.error) {
    result.insert("placementError", *placed.error);
    result.insert("note", kNotPlacedNote);
    co_return json(result);
  }

  VoiceTakes::Opening opening;
  opening.groupID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  opening.kind = VoiceTakes::Kind::narration;
  opening.script = *text;
  opening.voiceId = voice.voiceId;
  opening.voiceName = voice.voiceName;
  opening.first = read.audio;
  opening.firstVariant = options.variant;
  opening.clipID = placed.clipID;
  opening.duration = read.seconds;
  opening.speed = speed;
  VoiceTakes::shared().adopt(opening);
  NotificationHub::shared().post(QStringLiteral("qor.voiceAudition"), opening.groupID);
  result.insert("audioItemId", uuidText(placed.clipID));
  result.insert("timelineStart", ToolOutput::r3(placed.start));
  result.insert("volume", volume);
  result.insert("note", kAuditionNote);
  co_return json(result);
}

}  // namespace

VoiceSources documentVoices(const ProjectState& state) {
  VoiceSources sources;
  sources.profiles = state.voiceProfiles;
  for (const GlobalVoice& v : VoiceRegistry::shared().entries())
    sources.learned.append({v.name, v.voiceId});
  sources.stock = QorVoices::stock();
  return sources;
}

std::function<VoiceSources(const ProjectState&)>& voiceSources() {
  static std::function<VoiceSources(const ProjectState&)> current = documentVoices;
  return current;
}

std::optional<QString> knownVoiceName(const QString& voiceId, const VoiceSources& sources) {
  if (voiceId.isEmpty()) return std::nullopt;
  for (const VoiceProfile& p : sources.profiles)
    if (p.voiceId == voiceId) return p.name;
  for (const LearnedVoice& v : sources.learned)
    if (v.voiceId == voiceId) return v.name;
  for (const QorVoices::Stock& v : sources.stock)
    if (v.voiceId == voiceId) return v.name;
  return std::nullopt;
}

VoiceChoice chooseVoice(const std::optional<QString>& asked, const VoiceSources& sources) {
  VoiceChoice choice;
  if (asked)
    choice.voiceId = *asked;
  else if (!sources.profiles.isEmpty())
    choice.voiceId = sources.profiles.last().voiceId;
  else if (!sources.learned.isEmpty())
    choice.voiceId = sources.learned.first().voiceId;
  else if (!sources.stock.isEmpty())
    choice.voiceId = sources.stock.first().voiceId;
  else {
    choice.error = kNoVoice;
    return choice;
  }
  const std::optional<QString> name = knownVoiceName(choice.voiceId, sources);
  if (!name) {
    choice.error = QStringLiteral("Voice \"") + choice.voiceId +
                   QStringLiteral(
                       "\" is none of this project's voice profiles, the learned voices or the "
                       "stock voices \u2014 pass the voiceId of one of those, or omit voiceId.");
    return choice;
  }
  choice.voiceName = *name;
  return choice;
}

std::optional<double> fittedSpeed(std::optional<double> target, double seconds) {
  if (!missesWindow(target, seconds)) return std::nullopt;
  return std::clamp(seconds / *target, kSlowest, kFastest);
}

std::optional<QString> fitNote(std::optional<double> target, double seconds) {
  if (!missesWindow(target, seconds)) return std::nullopt;
  return QString::asprintf(
      "The line reads %.1fs even pace-fitted (target %.0fs). Rewrite it longer/shorter to truly "
      "fill the window, or accept this length.",
      seconds, *target);
}

void registerBodies(ToolBodies::Table& table) {
  table.insert(QStringLiteral("generate_voiceover"), generateVoiceover);
}

}  // namespace VoiceTools
