// "analyze_audio", "generate_music" and "generate_sfx".

#include "Agent/Executor/Tools/Generation/MusicSoundTools.h"
#include "Agent/Executor/ToolCallCancel.h"

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/AudioToolWrites.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/FileTools.h"
#include "Agent/Executor/Tools/Support/LibraryImport.h"
#include "Agent/Executor/Tools/Support/SoundAnalysisPort.h"
#include "Agent/Executor/Tools/Support/SoundPlacement.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Model/ModelJson.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/StyleProfile/StyleProfileStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/Cancel.h"
#include "Platform/NotificationHub.h"
#include "Platform/Workers.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QUuid>

#include <cmath>
#include <exception>

namespace MusicSoundTools {

namespace {

using ToolOutput::fail;
using ToolOutput::json;

using EditTools::Edit;

ToolResult stopped() { return json(EditTools::stoppedError()); }

constexpr double kBedVolume = 0.35;
constexpr double kBedFadeIn = 1.5;  // seconds
constexpr double kBedFadeOut = 2;   // seconds
constexpr double kLongestFade = 10;
constexpr double kEffectVolume = 0.9;
constexpr double kEffectInfluence = 0.65;
constexpr double kSlowestLookTempo = 40;  // bpm; a look at or below it adds no tempo

const QString kGridNote = QStringLiteral(
    "Beat n lands at firstDownbeatSec + n * beatSec (in the SOURCE file; add the clip's timeline "
    "offset and subtract its trim). Bars are every 4 beats — the strongest hits. "
    "quantize_cuts_to_beats snaps montage cuts to this grid for you.");
const QString kMusicLibraryNote = QStringLiteral(
    "In the library, not placed. add_media_to_timeline with atSeconds to place it, then "
    "duck_audio.");
const QString kEffectLibraryNote = QStringLiteral(
    "In the library, not placed. add_media_to_timeline with atSeconds to land it on its moment.");
// The bed's last line in the chat's step trail: what became of it.
const QString kNotPlacedLine = QStringLiteral("In the library, not placed");
void sayWhereTheBedWent(const QString& line) {
  NotificationHub::shared().post(QStringLiteral("qor.agentProgress"), line);
}
const QString kBedNote = QStringLiteral(
    "Bed placed as an audition — the user now has a take card to try alternatives, steer it, or "
    "keep it, and that costs you nothing. Do NOT regenerate music yourself. The track is longer "
    "than the window on purpose (sourceSeconds vs windowSeconds): those are the editor's handles, "
    "so the bed can be extended or slid later without regenerating — never ask for a longer piece "
    "just to make room. Next: duck_audio on the audioItemId so it breathes under the speech. Beat "
    "n lands at timelineStart + firstDownbeatSec + n * beatSec.");
const QString kBedNotPlacedNote = QStringLiteral(
    "The bed was made and is in the library, but it was NOT placed (see placementError), so no "
    "take card was opened. Do NOT regenerate it: place this mediaId with add_media_to_timeline at "
    "a time or lane that is free, then duck_audio.");

bool containsText(const QString& in, const QString& what) {
  return in.contains(what, Qt::CaseInsensitive);
}

QJsonObject libraryKeys(const MediaAsset& a, bool cached) {
  return {{"ok", true},
          {"mediaId", uuidText(a.id)},
          {"name", a.name},
          {"durationSeconds", a.duration},
          {"cached", cached}};
}

// The placement's input: the asset, the time and, when the model gave one,
// its lane as the preferred track.
QJsonObject placementInput(const MediaAsset& a, double at, const QJsonObject& input) {
  QJsonObject placing{{"mediaId", uuidText(a.id)}, {"atSeconds", at}};
  if (input.contains(QStringLiteral("lane")))
    placing.insert(QStringLiteral("track"), input.value(QStringLiteral("lane")));
  return placing;
}

// ---- analyze_audio ----------------------------------------------------------

QCoro::Task<ToolResult> analyzeAudio(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const QPointer<ProjectStore> store(context.store);
  const ProjectState state = store->state();
  std::optional<QUrl> url;
  if (const auto id = ToolInput::text(input, QStringLiteral("mediaId")))
    for (const MediaAsset& a : state.library)
      if (uuidText(a.id) == *id) {
        url = a.url;
        break;
      }
  if (!url)
    if (const auto path = ToolInput::text(input, QStringLiteral("path"))) {
      const QString expanded = FileTools::expandTilde(*path);
      // Judged before it is looked at: a refused path answers the same
      // whether or not a file is there.
      if (const auto refused = FileTools::refusal(expanded, state))
        co_return json(FileTools::refusalResult(*refused));
      if (!QFileInfo::exists(expanded)) co_return fail(QStringLiteral("No file at ") + expanded);
      url = QUrl::fromLocalFile(expanded);
    }
  if (!url) co_return fail(QStringLiteral("Provide mediaId (library asset) or path"));

  const auto analyse = SoundAnalysisPort::of(context).beatGrid;
  const QFuture<SoundAnalysisPort::BeatReading> running =
      Workers::beats().run([analyse, file = *url] { return analyse(file); });
  const SoundAnalysisPort::BeatReading reading = co_await running;
  if (!reading.grid)
    co_return fail(reading.error.isEmpty()
                       ? QStringLiteral("Couldn't read a beat grid from that audio")
                       : reading.error);
  if (!store) co_return stopped();
  const SoundAnalysisPort::BeatGrid g = *reading.grid;
  const QUrl analysed = *url;
  if (edit.apply(*store, [&](ProjectState& s) {
        AudioToolWrites::writeTempo(s, analysed, g.bpm, g.firstDownbeatSec);
      }) == Edit::Outcome::cancelled)
    co_return stopped();
  co_return json({{"bpm", g.bpm},
                  {"beatSec", g.beatSec},
                  {"barSec", g.barSec},
                  {"firstDownbeatSec", g.firstDownbeatSec},
                  {"durationSec", g.durationSec},
                  {"note", kGridNote}});
}

// ---- generate_music ---------------------------------------------------------

QCoro::Task<ToolResult> generateMusic(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const auto prompt = ToolInput::text(input, QStringLiteral("prompt"));
  if (!prompt || prompt->isEmpty()) co_return fail(QStringLiteral("prompt required"));
  const StyleProfileStore& looks = ReferenceTools::store(context);
  const QString extended = extendedPrompt(*prompt, store->state(), [&looks](const ProjectState& s) {
    return savedLookMusic(s, looks);
  });
  // A window of no length would trim the bed to nothing.
  const auto window = ToolInput::number(input, QStringLiteral("lengthSeconds"));
  if (!window || !(*window > 0))
    co_return fail(QStringLiteral("lengthSeconds required (10-300; size it to the edit)"));
  const double sourceSeconds = AudioToolWrites::musicSourceSeconds(*window);
  const std::optional<QList<AudioGen::MusicSection>> sections =
      AudioToolWrites::sections(input.value(QStringLiteral("sections")));
  const QString groupID = QUuid::createUuid().toString(QUuid::Id128).toUpper();
  const bool instrumental =
      ToolInput::boolean(input, QStringLiteral("instrumental")).value_or(true);

  AudioGen::MusicRequest request;
  request.prompt = extended;
  request.lengthSec = sourceSeconds;
  request.instrumental = instrumental;
  request.sections = sections.value_or(QList<AudioGen::MusicSection>{});
  request.variant = 0;
  request.takeGroup = groupID;
  QCoro::Task<Result<AudioGen::GeneratedAudio>> generating =
      AudioGen::generateMusic(request, cancel);
  const Result<AudioGen::GeneratedAudio> generated = co_await std::move(generating);
  if (!generated) {
    if (generated.error().isCancelled()) co_return stopped();
    co_return json(ToolFailure::result(generated.error(), QStringLiteral("music_generate")));
  }
  const AudioGen::GeneratedAudio audio = *generated;

  QCoro::Task<LibraryImport::Imported> importing =
      LibraryImport::generatedAudio(store, edit, audio);
  const LibraryImport::Imported imported = co_await std::move(importing);
  if (imported.cancelled()) co_return stopped();
  if (imported.error) {
    if (!audio.cached) {
      QCoro::Task<> reporting =
          AudioGen::reportFailedTake(groupID, QStringLiteral("unreadable_file"));
      co_await std::move(reporting);
    }
    co_return json(ToolFailure::result(imported.error, QStringLiteral("music_generate")));
  }
  if (!store) co_return stopped();
  const MediaAsset asset = *imported.asset;

  QJsonObject result = libraryKeys(asset, audio.cached);
  if (audio.beat)
    result.insert("beat", QJsonObject{{"bpm", audio.beat->bpm},
                                      {"beatSec", audio.beat->beatSec},
                                      {"barSec", audio.beat->barSec},
                                      {"firstDownbeatSec", audio.beat->firstDownbeatSec}});
  const auto at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) {
    sayWhereTheBedWent(kNotPlacedLine);
    result.insert("note", kMusicLibraryNote);
    co_return json(result);
  }

  AudioToolWrites::BedSettings bed;
  bed.volume = ToolInput::clamped(input, QStringLiteral("volume"), kBedVolume, 0, 1);
  bed.fadeIn =
      ToolInput::clamped(input, QStringLiteral("fadeInSeconds"), kBedFadeIn, 0, kLongestFade);
  bed.fadeOut =
      ToolInput::clamped(input, QStringLiteral("fadeOutSeconds"), kBedFadeOut, 0, kLongestFade);
  bed.lengthSeconds = *window;
  const QJsonObject placing = placementInput(asset, *at, input);
  const std::optional<PlacementTools::PlacedSound> landed = PlacementTools::placeGeneratedSound(
      edit, *store, asset, placing, [&](ProjectState& s, const QUuid& clip) {
        AudioToolWrites::writeMusicBed(s, clip, asset, bed);
      });
  if (!landed) co_return stopped();
  const PlacementTools::PlacedSound& placed = *landed;

  if (placed.error) {
    sayWhereTheBedWent(kNotPlacedLine);
    result.insert("placementError", *placed.error);
  } else {
    sayWhereTheBedWent(QStringLiteral("Bed placed on A") + QString::number(placed.lane + 1) +
                       QStringLiteral(" at ") + QString::number(placed.start, 'f', 1) +
                       QLatin1Char('s'));
    MusicTakes::Opening opening;
    opening.groupID = groupID;
    opening.prompt = extended;
    opening.lengthSec = sourceSeconds;
    opening.instrumental = instrumental;
    opening.sections = sections;
    opening.first = audio;
    opening.clipID = placed.clipID;
    opening.duration = asset.duration;
    if (context.takes) context.takes->music().adopt(opening);
    NotificationHub::shared().post(QStringLiteral("qor.musicAudition"), groupID);
    result.insert("audioItemId", uuidText(placed.clipID));
    result.insert("lane", placed.lane);  // 0-based, where the bed landed
    result.insert("timelineStart", ToolOutput::r3(placed.start));
    result.insert("volume", bed.volume);
  }
  result.insert("windowSeconds", *window);
  result.insert("sourceSeconds", sourceSeconds);
  result.insert("note", placed.error ? kBedNotPlacedNote : kBedNote);
  co_return json(result);
}

// ---- generate_sfx -----------------------------------------------------------

QCoro::Task<ToolResult> generateSfx(ToolContext context, QJsonObject input) {
  const Edit edit = Edit::begin();
  const CancelFlag cancel = ToolCallCancel::currentFlag();
  const QPointer<ProjectStore> store(context.store);
  const auto text = ToolInput::text(input, QStringLiteral("text"));
  if (!text || text->isEmpty())
    co_return fail(QStringLiteral("text required — describe the sound concretely"));
  AudioGen::SfxRequest request;
  request.text = *text;
  request.durationSec = ToolInput::number(input, QStringLiteral("durationSeconds"));
  request.loop = ToolInput::boolean(input, QStringLiteral("loop")).value_or(false);
  request.influence =
      ToolInput::number(input, QStringLiteral("promptInfluence")).value_or(kEffectInfluence);

  QCoro::Task<Result<AudioGen::GeneratedAudio>> generating = AudioGen::generateSFX(request, cancel);
  const Result<AudioGen::GeneratedAudio> generated = co_await std::move(generating);
  if (!generated) {
    if (generated.error().isCancelled()) co_return stopped();
    co_return json(ToolFailure::result(generated.error(), QStringLiteral("sfx_generate")));
  }
  const AudioGen::GeneratedAudio audio = *generated;

  QCoro::Task<LibraryImport::Imported> importing =
      LibraryImport::generatedAudio(store, edit, audio);
  const LibraryImport::Imported imported = co_await std::move(importing);
  if (imported.cancelled()) co_return stopped();
  if (imported.error)
    co_return json(ToolFailure::result(imported.error, QStringLiteral("sfx_generate")));
  if (!store) co_return stopped();
  const MediaAsset asset = *imported.asset;

  QJsonObject result = libraryKeys(asset, audio.cached);
  const auto at = ToolInput::number(input, QStringLiteral("atSeconds"));
  if (!at) {
    result.insert("note", kEffectLibraryNote);
    co_return json(result);
  }
  const double volume = ToolInput::clamped(input, QStringLiteral("volume"), kEffectVolume, 0, 1);
  const QJsonObject placing = placementInput(asset, *at, input);
  const std::optional<PlacementTools::PlacedSound> landed = PlacementTools::placeGeneratedSound(
      edit, *store, asset, placing, [&](ProjectState& s, const QUuid& clip) {
        AudioToolWrites::writeSoundEffect(s, clip, volume);
      });
  if (!landed) co_return stopped();
  const PlacementTools::PlacedSound& placed = *landed;
  if (placed.error) {
    result.insert("placementError", *placed.error);
  } else {
    result.insert("audioItemId", uuidText(placed.clipID));
    result.insert("timelineStart", ToolOutput::r3(placed.start));
    result.insert("volume", volume);
  }
  co_return json(result);
}

}  // namespace

std::optional<LookMusic> savedLookMusic(const ProjectState& state, const StyleProfileStore& looks) {
  if (!state.styleProfileID) return std::nullopt;
  const std::optional<StyleProfile> look = looks.profile(*state.styleProfileID);
  if (!look) return std::nullopt;
  return LookMusic{look->music.brief, look->music.bpm};
}

QString extendedPrompt(const QString& prompt, const ProjectState& state,
                       const LookMusicReader& lookMusic) {
  QString out = prompt;
  if (state.brand && state.brand->musicStyle && !containsText(out, *state.brand->musicStyle))
    out += QStringLiteral(". Brand sound: ") + *state.brand->musicStyle;
  const std::optional<LookMusic> look =
      state.styleProfileID && lookMusic ? lookMusic(state) : std::nullopt;
  if (!look) return out;
  if (look->brief && !look->brief->isEmpty() && !containsText(out, *look->brief))
    out += QStringLiteral(". Reference sound: ") + *look->brief;
  if (look->bpm && *look->bpm > kSlowestLookTempo && !containsText(out, QStringLiteral("bpm")))
    out += QStringLiteral(". Around ") + QString::number(qint64(std::round(*look->bpm))) +
           QStringLiteral(" bpm.");
  return out;
}

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "analyze_audio",
          R"(Measures the real beat grid of music in any audio or video file (library asset or path): BPM, seconds per beat (beatSec), seconds per bar and the first strong downbeat (firstDownbeatSec). Beat n falls at firstDownbeatSec + n × beatSec; bars (4 beats) hit hardest. Use it on a music asset before building beat-synced motion, then land every word entrance, cut and counter completion on beat times. Music from generate_music already carries its grid.)",
          {string("mediaId", R"(Library asset id of the music)"),
           string("path", R"(Or: absolute path to an audio file, ~ allowed)")}),
      {.body = analyzeAudio,
       .readOnly = true,
       .parallelSafe = true,
       .chipLabel = fixed("Finding the beat")});
  table.add(
      tool(
          "generate_music",
          R"(Generates an original, commercially licensed music bed from a text prompt. A vague brief returns filler; a producer's brief returns a track. Write 30-80 words naming:
- genre and era or reference point (describe the reference; never ask for an artist's song);
- tempo as a number (such as '84 BPM');
- key, mode or mood colour;
- specific instrumentation;
- production;
- the energy arc across the length;
- exclusions (such as 'no vocals, no brass, no drops').
Under dialogue, say that the music leaves space for speech (no lead melody in the vocal range, steady dynamics). The footage, its pace and the measured cut rhythm decide the style, not the genre word the user said. Measure the cut's duration first and size lengthSeconds (10-300) to the edit; trim locally rather than regenerating. Identical requests are served from a cache. With atSeconds the bed is also placed on a free audio lane (the preferred lane, or the next free one above it) at about 0.35 volume; without it the music is only added to the library. The result carries the music's real beat grid (bpm, beatSec, firstDownbeatSec), so analyze_audio is not needed. instrumental defaults to true (false allows vocals). sections gives a real song structure, the music service's composition plan. Fades default to 1.5 s in and 2 s out. ONE call per request: the placement is an audition, and the card under your message lets the user hear other takes, steer and keep or discard.)",
          {string(
               "prompt",
               R"(A producer's brief, 30-80 words: genre+reference era, BPM, key/mood, specific instruments, production, energy arc over the length, exclusions.)"),
           number("lengthSeconds", R"(10-300; size it to the edit)"),
           boolean("instrumental", R"(Default true; false allows vocals)"),
           objectArray(
               "sections",
               R"(Optional real song structure (the music service's composition plan): ordered named sections with style and length (e.g. intro/build/drop/outro). Sections survive take refinements: the card's restyles keep the song shape and change only the sound. For beds under structured edits, sections follow the edit's arc.)",
               {string("name", nullptr), string("style", nullptr), number("lengthSeconds", nullptr),
                string("lyrics", nullptr)}),
           number("atSeconds",
                  R"(Timeline seconds to place the bed at (omit to only add to library))"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 0.35 (a bed under speech))"),
           number("fadeInSeconds", R"(Default 1.5)"), number("fadeOutSeconds", R"(Default 2)")},
          {"prompt", "lengthSeconds"}),
      {.body = generateMusic,
       .timeLimit = 360,
       .advice = ToolSpec::Advice::slowSound,
       .paid = true,
       .chipLabel = withString("prompt", "Composing ", 30, "Composing the music")});
  table.add(
      tool(
          "generate_sfx",
          R"(Generates ONE sound effect per call: whooshes, impacts, shutters, crowd swells, risers, ambience, foley. A four-word brief gets a stock-library result; write 15-40 words like a sound designer, covering:
- source, material and action;
- space and distance;
- shape over time;
- character in audio words;
- where it shapes the sound, what it is for (such as landing on a hard cut).
Sequences state their order. Match the footage's world and the edit's energy: a whip-cut wants a short bright whoosh, a slow dissolve a long airy one. promptInfluence sets how literally the text is followed: default 0.65 for a specific brief, 0.8 or more for an exact one, 0.3-0.4 only to let the model interpret. durationSeconds 0.5-30; omit it and the model sizes it. loop true makes seamless ambience loops. With atSeconds the hit is placed on a free audio lane at 0.9 volume (whooshes land about 0.2 s before a cut so they peak on it); without it the sound is only added to the library. Identical requests are cached and instant.)",
          {string(
               "text",
               R"(The sound, as a sound-design brief: source+material+action, space+distance, shape over time, character words. 15-40 words, one sound.)"),
           number(
               "promptInfluence",
               R"(0-1 how literally to follow the text. Default 0.65; 0.8+ for exact briefs; lower to let the model interpret.)"),
           number("durationSeconds", R"(0.5-30; omit to let the model size it)"),
           boolean("loop", R"(Seamless loop (ambience beds))"),
           number("atSeconds", R"(Timeline seconds to place at (omit to only add to library))"),
           integer("lane", R"(Preferred audio lane (0-based); climbs if occupied)"),
           number("volume", R"(0..1, default 0.9)")},
          {"text"}),
      {.body = generateSfx,
       .timeLimit = 360,
       .advice = ToolSpec::Advice::slowSound,
       .paid = true,
       .chipLabel = withString("text", "Conjuring ", 30, "Conjuring a sound")});
}

}  // namespace MusicSoundTools
