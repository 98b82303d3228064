// "generate_voiceover" and "fix_spoken_line".

#include "Agent/Executor/Tools/Generation/VoiceTools.h"
#include "Agent/Executor/ToolCallCancel.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Support/AudioToolWrites.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/Tools/Support/SoundPlacement.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Edit/EditorOpsSeparateSound.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Speech/SpeechGuard.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Cancel.h"
#include "Platform/NotificationHub.h"

#include <QJsonArray>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <exception>

namespace VoiceTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using EditTools::Edit;

ToolResult stopped() { return json(EditTools::stoppedError()); }

constexpr double kShortestWindow = 1;  // seconds; a window at or below it is never fitted
constexpr double kFitTolerance = 0.15;
constexpr double kSlowest = 0.7;
constexpr double kFastest = 1.2;
const QString kFailureLabel = QStringLiteral("voiceover_generate");

const QString kNoVoice =
    QStringLiteral("No voice available \u2014 pass voiceId or clone_voice_from_clip first.");
const QString kWithdrawnAdvice = QStringLiteral(
    " Tell the user; speak with a stock voiceId instead, or clone_voice_from_clip, which asks "
    "their consent again.");
const QString kLibraryNote =
    QStringLiteral("In the library, not placed. add_media_to_timeline with atSeconds to land it.");
const QString kAuditionNote = QStringLiteral(
    "Voiceover placed as an audition \u2014 the user hears takes and voices on a card under your "
    "reply. Never regenerate to try alternatives; say what you made and let them drive.");
const QString kNotPlacedNote = QStringLiteral(
    "The voiceover was made and is in the library, but it was NOT placed (see placementError), "
    "so no take card was opened. Do NOT regenerate it: place this mediaId with "
    "add_media_to_timeline at a time or lane that is free.");

bool missesWindow(std::optional<double> target, double seconds) {
  return target && *target > kShortestWindow && seconds > 0 &&
         std::abs(seconds - *target) / *target > kFitTolerance;
}

// One read of the line and its measured length.
struct Read {
  AudioGen::GeneratedAudio audio;
  double seconds = 0;
  std::optional<QorError> error;
  bool cancelled() const { return error && error->isCancelled(); }
};

QCoro::Task<Read> speakOnce(QString text, QString voiceId, AudioGen::SpeechOptions options,
                            CancelFlag cancel) {
  Read read;
  QCoro::Task<Result<AudioGen::GeneratedAudio>> speaking =
      AudioGen::speak(text, voiceId, options, cancel);
  Result<AudioGen::GeneratedAudio> spoken = co_await std::move(speaking);
  if (!spoken) {
    read.error = spoken.error();
    co_return read;
  }
  read.audio = spoken.take();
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
                                        voiceSources(context)(store->state()));
  if (voice.error) co_return fail(*voice.error);
  const std::optional<double> window = ToolInput::number(input, QStringLiteral("fitSeconds"));

  AudioGen::SpeechOptions options;  // the service's model, variant 0, nothing else
  QCoro::Task<Read> first = speakOnce(*text, voice.voiceId, options, cancel);
  Read read = co_await std::move(first);
  if (read.cancelled()) co_return stopped();
  if (read.error) co_return json(ToolFailure::result(*read.error, kFailureLabel));
  std::optional<double> speed = fittedSpeed(window, read.seconds);
  if (speed) {
    // The first read stays in the sounds folder as a cache entry.
    options.speed = speed;
    options.variant = 1;
    QCoro::Task<Read> second = speakOnce(*text, voice.voiceId, options, cancel);
    read = co_await std::move(second);
    if (read.cancelled()) co_return stopped();
    if (read.error) co_return json(ToolFailure::result(*read.error, kFailureLabel));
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
  const std::optional<PlacementTools::PlacedSound> landed = PlacementTools::placeGeneratedSound(
      edit, *store, asset, placing, [&](ProjectState& s, const QUuid& clip) {
        AudioToolWrites::writeVoiceOver(s, clip, volume);
      });
  if (!landed) co_return stopped();
  const PlacementTools::PlacedSound& placed = *landed;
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
  if (context.takes) context.takes->voice().adopt(opening);
  NotificationHub::shared().post(QStringLiteral("qor.voiceAudition"), opening.groupID);
  result.insert("audioItemId", uuidText(placed.clipID));
  result.insert("timelineStart", ToolOutput::r3(placed.start));
  result.insert("volume", volume);
  result.insert("note", kAuditionNote);
  co_return json(result);
}

// ---- "fix_spoken_line" --------------------------------------------------------

constexpr double kShortestSpan = 0.3;   // seconds a patch is fitted to at least
constexpr double kInsideClip = 0.05;    // a sentence must overlap the clip by more
constexpr double kShortestPatch = 0.1;  // seconds of the patch clip at least
constexpr double kPatchFade = 0.03;     // seconds of each patch fade
constexpr int kPatchNameLength = 28;    // characters of the line in the patch's name
constexpr int kContextSentences = 2;    // either side of the line
constexpr qint64 kLastLane = 7;         // the highest audio lane a patch may use

const QString kSayRequired =
    QStringLiteral("say required \u2014 the corrected line, exactly as it should be spoken");
const QString kClipRequired = QStringLiteral("clipId required (the clip whose line is wrong)");
const QString kNoAudio =
    QStringLiteral("No audio found for that clip \u2014 is its audio separated onto a lane?");
const QString kNoTranscript =
    QStringLiteral("No transcript for this clip yet \u2014 get_transcript first.");
const QString kFindOrAt = QStringLiteral("Pass find (words from the flubbed line) or atSeconds.");
const QString kTrimmedOut = QStringLiteral("That sentence is trimmed out of this clip.");
const QString kNeedsVoiceNote = QStringLiteral(
    "No cloned voice on this project. Offer the user two roads: clone_voice_from_clip on this "
    "clip (asks their consent), or an explicit stock voiceId if they'd rather not.");
const QString kFixNote = QStringLiteral(
    "Patched non-destructively \u2014 the original sentence is silenced, the fix sits above it, "
    "and the user has an original/fixed A/B card under your reply. Do not regenerate or adjust "
    "further; the card owns it now.");
const QString kOriginalGone =
    QStringLiteral("The clip went away while the fix was spoken \u2014 nothing was placed.");

QString lockedLane(qint64 track) {
  return QStringLiteral(
             "The clip's lane %1 is locked \u2014 unlock it to fix a line on it; "
             "nothing was changed.")
      .arg(ToolOutput::audioTrackLabel(track));
}

QString noLaneAbove(qint64 track, double start, double end) {
  return QStringLiteral(
             "No open audio lane above %1 from %2s to %3s for the fix (every lane up "
             "to %4 holds sound there or is locked) \u2014 free or unlock a lane above "
             "it; nothing was changed.")
      .arg(ToolOutput::audioTrackLabel(track),
           ToolOutput::decimalText(ToolOutput::rounded(start, 2)),
           ToolOutput::decimalText(ToolOutput::rounded(end, 2)),
           ToolOutput::audioTrackLabel(kLastLane));
}

// The audio clip "clipId" names: an audio clip by its id text, else the
// sound linked to the video clip of that id.
int fixAudioIndex(const ProjectState& s, const QString& clipId) {
  const int audio = EditTools::audioIndexByText(s, clipId);
  if (audio >= 0) return audio;
  const int picture = EditTools::clipIndexByText(s, clipId);
  if (picture < 0 || !s.clips.at(picture).linkID) return -1;
  for (qsizetype i = 0; i < s.audio.size(); ++i)
    if (s.audio.at(i).linkID == s.clips.at(picture).linkID) return int(i);
  return -1;
}

int audioIndexOf(const ProjectState& s, const QUuid& id) {
  for (qsizetype i = 0; i < s.audio.size(); ++i)
    if (s.audio.at(i).id == id) return int(i);
  return -1;
}

// Where the patch lands on `s`: the first open lane above the original, or
// why there is none.
struct PatchLane {
  std::optional<int> track;
  QString refusal;
};
PatchLane patchLane(const ProjectState& s, const AudioClip& original, double start, double length) {
  if (s.lockedAudioTracks.contains(original.track))
    return {std::nullopt, lockedLane(original.track)};
  const std::optional<int> lane =
      EditorOps::openAudioTrack(start, length, int(original.track) + 1, s);
  if (!lane) return {std::nullopt, noLaneAbove(original.track, start, start + length)};
  return {lane, {}};
}

QString joined(const QList<SpeechMap::Sentence>& sentences, qsizetype from, qsizetype to) {
  QStringList texts;
  for (qsizetype i = std::max<qsizetype>(from, 0); i < std::min(to, sentences.size()); ++i)
    texts.append(sentences.at(i).text);
  return texts.join(QLatin1Char(' '));
}

QCoro::Task<ToolResult> fixSpokenLine(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const std::optional<QString> say = ToolInput::text(input, QStringLiteral("say"));
  if (!say || say->isEmpty()) co_return fail(kSayRequired);
  const std::optional<QString> clipId = ToolInput::text(input, QStringLiteral("clipId"));
  if (!clipId) co_return fail(kClipRequired);

  // Everything the edit relies on is read before the first wait.
  const int index = fixAudioIndex(store->state(), *clipId);
  if (index < 0) co_return fail(kNoAudio);
  const AudioClip original = store->state().audio.at(index);
  const std::optional<SpeechMap::Entry> speech = SpeechGuard::entry(original.sourceURL);
  if (!speech || speech->sentences.isEmpty()) co_return fail(kNoTranscript);
  const FixSpanChoice chosen =
      chooseFixSpan(speech->sentences, ToolInput::text(input, QStringLiteral("find")),
                    ToolInput::number(input, QStringLiteral("atSeconds")), original);
  if (!chosen.span) co_return json(chosen.error);
  const FixSpan span = *chosen.span;
  const FixVoice voice = chooseFixVoice(ToolInput::text(input, QStringLiteral("voiceId")),
                                        voiceSources(context)(store->state()));
  if (voice.needsVoice)
    co_return json(QJsonObject{{"needsVoice", true}, {"note", kNeedsVoiceNote}});
  if (voice.choice.error) co_return fail(*voice.choice.error);
  // A locked lane is refused before anything is spoken.
  if (store->state().lockedAudioTracks.contains(original.track))
    co_return fail(lockedLane(original.track));

  AudioGen::SpeechOptions options;  // the service's model, variant 0
  options.previousText = span.previousText;
  options.nextText = span.nextText;
  QCoro::Task<Read> first = speakOnce(*say, voice.choice.voiceId, options, cancel);
  Read read = co_await std::move(first);
  if (read.cancelled()) co_return stopped();
  if (read.error) co_return fail(read.error->errorDescription());
  const std::optional<double> speed = patchSpeed(span.target, read.seconds);
  if (speed) {
    options.speed = speed;
    options.variant = 1;
    QCoro::Task<Read> second = speakOnce(*say, voice.choice.voiceId, options, cancel);
    read = co_await std::move(second);
    if (read.cancelled()) co_return stopped();
    if (read.error) co_return fail(read.error->errorDescription());
  }
  if (!store) co_return stopped();
  const double length = read.seconds;
  const double clipLength = std::max(length, kShortestPatch);

  // Refused before the import, so a refusal leaves the document as it was.
  {
    const int now = audioIndexOf(store->state(), original.id);
    if (now < 0) co_return fail(kOriginalGone);
    const PatchLane lane =
        patchLane(store->state(), store->state().audio.at(now), span.start, clipLength);
    if (!lane.track) co_return fail(lane.refusal);
  }

  // The library import is the call's own step; its failure does not stop
  // the patch.
  QCoro::Task<LibraryImport::Imported> importing =
      LibraryImport::generatedAudio(store, edit, read.audio);
  const LibraryImport::Imported imported = co_await std::move(importing);
  if (imported.cancelled() || !store) co_return stopped();

  AudioClip patch;
  patch.name = QStringLiteral("fix: ") + say->left(kPatchNameLength);
  patch.sourceURL = QUrl::fromLocalFile(read.audio.path);
  patch.sourceStart = 0;
  patch.sourceDuration = clipLength;
  patch.timelineStart = span.start;
  patch.volume = original.volume;
  patch.gainDb = 0;
  patch.isMuted = false;
  patch.fadeIn = kPatchFade;
  patch.fadeOut = kPatchFade;
  patch.gain.reset();
  patch.linkID.reset();
  patch.isProvisional = true;

  // The document as it is after the last wait: the lane is chosen on it
  // and the original silenced as it is now.
  QString refusal;
  const Edit::Outcome outcome = edit.apply(*store, [&](ProjectState& s) {
    const int at = audioIndexOf(s, original.id);
    if (at < 0) {
      refusal = kOriginalGone;
      return;
    }
    const PatchLane lane = patchLane(s, s.audio.at(at), span.start, clipLength);
    if (!lane.track) {
      refusal = lane.refusal;
      return;
    }
    patch.track = *lane.track;
    if (patch.track >= s.audioTrackCount) s.audioTrackCount = patch.track + 1;
    s.audio[at].gain = VoiceTakes::silencingGain(span.start, span.end, s.audio.at(at));
    s.audio.append(patch);
  });
  if (outcome == Edit::Outcome::cancelled) co_return stopped();
  if (!refusal.isEmpty()) co_return fail(refusal);
  const int placedAt = audioIndexOf(store->state(), patch.id);
  if (placedAt < 0) co_return fail(kOriginalGone);
  const AudioClip placed = store->state().audio.at(placedAt);

  VoiceTakes::Opening opening;
  opening.groupID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  opening.kind = VoiceTakes::Kind::patch;
  opening.script = *say;
  opening.voiceId = voice.choice.voiceId;
  opening.voiceName = voice.choice.voiceName;
  opening.first = read.audio;
  opening.firstVariant = options.variant;
  opening.clipID = placed.id;
  opening.duration = length;
  opening.speed = speed;
  opening.previousText = span.previousText;
  opening.nextText = span.nextText;
  opening.originalItemID = original.id;
  opening.patchStart = span.start;
  opening.patchEnd = span.end;
  opening.savedGain = original.gain;  // as read before speaking
  opening.hadGain = original.gain.has_value();
  if (context.takes) context.takes->voice().adopt(opening);
  NotificationHub::shared().post(QStringLiteral("qor.voiceAudition"), opening.groupID);

  co_return json(QJsonObject{
      {"ok", true},
      {"patchItemId", uuidText(placed.id)},
      {"replaced", speech->sentences.at(span.sentence).text},
      {"with", *say},
      {"spanSeconds", ToolOutput::rounded(std::max(span.end - span.start, kShortestSpan), 2)},
      {"patchSeconds", ToolOutput::rounded(length, 2)},
      {"timelineStart", ToolOutput::r3(placed.timelineStart)},
      {"voice", voice.choice.voiceName},
      {"note", kFixNote},
  });
}

}  // namespace

VoiceSources documentVoices(const ProjectState& state) {
  VoiceSources sources;
  sources.profiles = state.voiceProfiles;
  for (const GlobalVoice& v : VoiceRegistry::shared().entries())
    sources.learned.append({v.name, v.voiceId});
  sources.stock = QorVoices::stock();
  sources.withdrawn = VoiceRegistry::shared().withdrawn();
  return sources;
}

SourceReader voiceSources(const ToolContext& context) {
  const std::shared_ptr<const Seams>& set = ToolServices::of(context).voiceTools;
  return set && set->sources ? set->sources : SourceReader(documentVoices);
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
  if (sources.withdrawn.contains(choice.voiceId))
    choice.error = VoiceRegistry::withdrawnText(choice.voiceName) + kWithdrawnAdvice;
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

FixVoice chooseFixVoice(const std::optional<QString>& asked, const VoiceSources& sources) {
  FixVoice fix;
  if (asked) {
    fix.choice = chooseVoice(asked, sources);
    return fix;
  }
  QString id;
  if (!sources.profiles.isEmpty())
    id = sources.profiles.last().voiceId;
  else if (!sources.learned.isEmpty())
    id = sources.learned.first().voiceId;  // the user's voice, shared by every project
  if (id.isEmpty()) {
    fix.needsVoice = true;
    return fix;
  }
  fix.choice = chooseVoice(id, sources);
  return fix;
}

FixSpanChoice chooseFixSpan(const QList<SpeechMap::Sentence>& sentences,
                            const std::optional<QString>& find, std::optional<double> atSeconds,
                            const AudioClip& clip) {
  FixSpanChoice out;
  const QString needle = find ? find->trimmed().toLower() : QString();
  int chosen = -1;
  if (!needle.isEmpty()) {
    for (qsizetype i = 0; i < sentences.size() && chosen < 0; ++i)
      if (sentences.at(i).text.toLower().contains(needle)) chosen = int(i);
    if (chosen < 0) {
      QJsonArray texts;
      for (const SpeechMap::Sentence& sentence : sentences) texts.append(sentence.text);
      out.error = QJsonObject{{"error", QStringLiteral("Couldn't find \"") + needle +
                                            QStringLiteral("\" in the transcript.")},
                              {"sentences", texts}};
      return out;
    }
  } else if (atSeconds) {
    const double source = *atSeconds - clip.timelineStart + clip.sourceStart;
    for (qsizetype i = 0; i < sentences.size() && chosen < 0; ++i)
      if (sentences.at(i).start <= source && source <= sentences.at(i).end) chosen = int(i);
  }
  if (chosen < 0) {
    out.error = ToolOutput::error(kFindOrAt);
    return out;
  }
  const SpeechMap::Sentence& line = sentences.at(chosen);
  if (!(line.end - clip.sourceStart > kInsideClip &&
        line.start - clip.sourceStart < clip.sourceDuration - kInsideClip)) {
    out.error = ToolOutput::error(kTrimmedOut);
    return out;
  }
  FixSpan span;
  span.sentence = chosen;
  span.start = clip.timelineStart + std::max(line.start - clip.sourceStart, 0.0);
  span.end = clip.timelineStart + std::min(line.end - clip.sourceStart, clip.sourceDuration);
  span.target = std::max(span.end - span.start, kShortestSpan);
  const QString before = joined(sentences, chosen - kContextSentences, chosen);
  const QString after = joined(sentences, chosen + 1, chosen + 1 + kContextSentences);
  if (!before.isEmpty()) span.previousText = before;
  if (!after.isEmpty()) span.nextText = after;
  out.span = span;
  return out;
}

std::optional<double> patchSpeed(double target, double seconds) {
  const double t = std::max(target, kShortestSpan);
  if (seconds <= 0 || std::abs(seconds - t) / t <= kFitTolerance) return std::nullopt;
  return std::clamp(seconds / t, kSlowest, kFastest);
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "generate_voiceover",
          R"(Speaks text as audio and places it on the timeline as an audition: the user gets a card to hear takes, switch voices, and keep or discard, as with music. The voice is the project's cloned voice, else the stock narrator, or the one named by voiceId. With fitSeconds the read is pace-fitted to land in that window. With atSeconds it is placed on the preferred audio lane or the next free one above it; without it it is only added to the library. ONE call per request; the card owns the alternatives. Volume defaults to 1.0.)",
          {string("text", R"(What to say — write it the way it should be SPOKEN)"),
           string("voiceId", R"(A specific voice id (cloned profile or stock))"),
           number("atSeconds", R"(Timeline seconds to place at (omit to only add to library))"),
           number("fitSeconds", R"(Target window length — the read is pace-fitted to land in it)"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 1.0 (it's dialog))")},
          {"text"}),
      {.body = generateVoiceover,
       .timeLimit = 600,
       .paid = true,
       .chipLabel = withString("text", "Speaking ", 30, "Recording a voiceover")});
  table.add(
      tool(
          "fix_spoken_line",
          R"(Replaces one spoken sentence with a typed correction in the speaker's own voice, WITHOUT cutting anything. Locates the sentence in the transcript (by find words, or a second inside it with atSeconds), silences it under a gain envelope, and lays a pace-matched, prosody-stitched patch above it. The user gets an A/B card of the recorded line against the fixed one and decides. Needs the project's cloned voice (clone_voice_from_clip, which asks consent) or an explicit voiceId. This is the tool for a wrong price, name or date: never re-cut or ripple for a misspoken word.)",
          {string("clipId", R"(The clip whose line is wrong (video clip or audio item id))"),
           string("find", R"(Words from the flubbed sentence, enough to locate it uniquely)"),
           number("atSeconds", R"(Or: a timeline second inside the flubbed sentence)"),
           string("say", R"(The corrected sentence, exactly as it should be spoken)"),
           string("voiceId", R"(Voice to speak the patch (default: the project's cloned voice))")},
          {"clipId", "say"}),
      {.body = fixSpokenLine, .timeLimit = 600});
}

}  // namespace VoiceTools
