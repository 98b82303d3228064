#include "Engine/Takes/TakeStores.h"

#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <algorithm>

TakeStore::TakeStore() = default;

void TakeStore::setStore(ProjectStore* projectStore) {
  disconnect(loads_);
  disconnect(revisions_);
  store = projectStore;
  if (!projectStore) return;
  loads_ = connect(projectStore, &ProjectStore::loadCountChanged, this, &TakeStore::dropGroups);
  revisions_ =
      connect(projectStore, &ProjectStore::revisionChanged, this, [this] { followRevision(); });
}

void TakeStore::announceChanged(const QString& id) {
  emit groupChanged(id);
  emit groupsChanged();
}

void TakeStore::announceRemoved(const QString& id) {
  emit groupRemoved(id);
  emit groupsChanged();
}

void TakeStore::dropGroups() {
  if (clearGroups()) emit groupsChanged();
}

TakeStores::TakeStores()
    : music_(std::make_unique<MusicTakes>()),
      voice_(std::make_unique<VoiceTakes>()),
      video_(std::make_unique<VideoTakes>()),
      caption_(std::make_unique<CaptionTakes>()),
      enhance_(std::make_unique<EnhanceTakes>()) {}

TakeStores::~TakeStores() = default;

namespace {

// The first audio clip with the id, writable; none when the document holds
// none.
AudioClip* firstAudio(ProjectState& state, const QUuid& id) {
  for (qsizetype i = 0; i < state.audio.size(); ++i)
    if (state.audio.at(i).id == id) return &state.audio[i];
  return nullptr;
}

// The audio clip's provisional mark (music, voice).
void markAudio(ProjectState& state, const QUuid& clip, bool provisional) {
  if (AudioClip* a = firstAudio(state, clip)) a->isProvisional = provisional;
}

}  // namespace

const QList<MusicTakes::Refinement>& MusicTakes::refinements() {
  static const QList<Refinement> kSteers{
      {QStringLiteral("Warmer"), QStringLiteral("warmer and softer")},
      {QStringLiteral("Darker"), QStringLiteral("darker and moodier")},
      {QStringLiteral("More energy"), QStringLiteral("more energetic, driving")},
      {QStringLiteral("Strip it back"), QStringLiteral("sparser, fewer instruments")},
      {QStringLiteral("No drums"), QStringLiteral("no drums or percussion")},
      {QStringLiteral("Flip the genre"),
       QStringLiteral("a completely different genre, same energy arc")},
  };
  return kSteers;
}

void MusicTakes::adopt(const Opening& o) {
  Take first;
  first.variant = 0;
  first.path = o.first.path;
  first.name = o.first.name;
  first.prompt = o.prompt;
  if (o.first.beat) first.bpm = o.first.beat->bpm;
  first.duration = o.duration;

  Group g;
  g.id = o.groupID;
  g.basePrompt = o.prompt;
  g.lengthSec = o.lengthSec;
  g.instrumental = o.instrumental;
  g.sections = o.sections;
  g.items = {first};
  g.index = 0;
  g.clipID = o.clipID;
  publish(std::move(g));
}

void MusicTakes::selected(int index) {
  QorAnalytics::capture(QStringLiteral("music_take_selected"), {{QStringLiteral("index"), index}});
}

void MusicTakes::refine(const QString& id, const std::optional<QString>& phrase) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd()) return;
  const QString prompt = phrase ? it->basePrompt + QStringLiteral(", ") + *phrase : it->basePrompt;
  (void)further(id, {}, [id, prompt](Group snapshot, int variant) {
    return generate(id, prompt, variant, std::move(snapshot));
  });
}

QCoro::Task<MusicTakes::Made> MusicTakes::generate(QString id, QString prompt, int variant,
                                                   Group snapshot) {
  AudioGen::MusicRequest request;
  request.prompt = prompt;
  request.lengthSec = snapshot.lengthSec;
  request.instrumental = snapshot.instrumental;
  request.sections = snapshot.sections.value_or(QList<AudioGen::MusicSection>{});
  request.variant = variant;
  request.takeGroup = id;

  const Result<AudioGen::GeneratedAudio> made =
      co_await AudioGen::generateMusic(request, CancelFlag());
  Made out;
  if (!made) {
    out.failure = made.error().errorDescription();
    co_return out;
  }
  Take take;
  take.variant = variant;
  take.path = made->path;
  take.name = made->name;
  take.prompt = prompt;
  if (made->beat) take.bpm = made->beat->bpm;
  take.duration = co_await duration(made->path);
  out.take = take;
  co_return out;
}

void MusicTakes::arrived(int variant) {
  QorAnalytics::capture(QStringLiteral("music_take_generated"),
                        {{QStringLiteral("variant"), variant}});
}

void MusicTakes::markClip(ProjectState& state, const QUuid& clip, bool provisional) const {
  markAudio(state, clip, provisional);
}

bool MusicTakes::readyToKeep(const QString& id) {
  const auto it = groups.constFind(id);
  return it != groups.constEnd() && it->index >= 0 && it->index < it->items.size();
}

MusicTakes::Change MusicTakes::keptAlso(const Group& group) const {
  // The take into the library, in the same undo step as the clip's mark.
  const std::optional<MediaAsset> asset = keptAsset(group.items.at(group.index), group.lengthSec);
  if (!asset) return {};
  return [asset = *asset](ProjectState& s) {
    if (std::none_of(s.library.cbegin(), s.library.cend(),
                     [&](const MediaAsset& m) { return m.url == asset.url; }))
      s.library.append(asset);
  };
}

void MusicTakes::kept(const Group& group) {
  QorAnalytics::capture(
      QStringLiteral("music_take_kept"),
      {{QStringLiteral("takes"), int(group.items.size())}, {QStringLiteral("index"), group.index}});
}

QString MusicTakes::missingText(const QString& id) const {
  return QStringLiteral("No music take group ") + id;
}

std::optional<MediaAsset> MusicTakes::keptAsset(const Take& take, double lengthSec) {
  // A file whose length could not be read stays out of the library (it is
  // in the sounds folder still).
  if (!(take.duration > 0)) return std::nullopt;
  AudioGen::GeneratedAudio audio;
  audio.path = take.path;
  audio.name = take.name;
  audio.kind = AudioGen::Kind::music;
  audio.cached = true;
  audio.prompt = take.prompt;
  audio.lengthSec = lengthSec;
  return AudioGen::generatedAsset(audio, take.duration);
}

MusicTakes::Change MusicTakes::unplace(const Group& group) const {
  if (!group.clipID) return {};
  return [c = *group.clipID](ProjectState& s) {
    s.audio.removeIf([&](const AudioClip& a) { return a.id == c; });
  };
}

void MusicTakes::discarded(const Group& group) {
  QorAnalytics::capture(QStringLiteral("music_take_discarded"),
                        {{QStringLiteral("takes"), int(group.items.size())}});
}

void MusicTakes::applyCurrentTake(const QString& id) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !it->clipID || it->index < 0 || it->index >= it->items.size() ||
      !store)
    return;
  const Take take = it->items.at(it->index);
  store->auditionUpdate([clip = *it->clipID, &take](ProjectState& s) {
    AudioClip* a = firstAudio(s, clip);
    if (!a) return;
    a->sourceURL = QUrl::fromLocalFile(take.path);
    a->name = take.name;
    const Window w = fitWindow({a->sourceStart, a->sourceDuration}, take.duration);
    a->sourceStart = w.start;
    a->sourceDuration = w.duration;
  });
}

MusicTakes::Window MusicTakes::fitWindow(Window old, double takeSeconds) {
  if (!(takeSeconds > 0)) return old;
  Window w;
  w.start = std::max(0.0, std::min(old.start, takeSeconds - 0.1));
  w.duration = std::max(0.1, std::min(old.duration, takeSeconds - w.start));
  return w;
}

QCoro::Task<double> MusicTakes::duration(QString path) {
  const MediaResult<MediaInfo> probed = co_await MediaProbe::probeAsync(path);
  if (!probed.ok() || !probed->durationValid || !(probed->duration > 0)) co_return 0.0;
  co_return probed->duration;
}

const QList<VoiceTakes::Refinement>& VoiceTakes::refinements() {
  static const QList<Refinement> kMoves{
      {QStringLiteral("Warmer"), -0.02, 0.35, 0.25},
      {QStringLiteral("Slower"), -0.08, std::nullopt, std::nullopt},
      {QStringLiteral("Faster"), 0.08, std::nullopt, std::nullopt},
      {QStringLiteral("More energy"), 0.03, 0.25, 0.6},
      {QStringLiteral("Flatter read"), 0, 0.85, 0},
  };
  return kMoves;
}

void VoiceTakes::put(const Group& group) {
  groups.insert(group.id, group);
  announceChanged(group.id);
}

void VoiceTakes::adopt(const Opening& o) {
  Take first;
  first.variant = o.firstVariant;
  first.path = o.first.path;
  first.script = o.script;
  first.voiceId = o.voiceId;
  first.voiceName = o.voiceName;
  first.duration = o.duration;

  Group g;
  g.id = o.groupID;
  g.createdAt = QDateTime::currentDateTimeUtc();
  g.kind = o.kind;
  g.script = o.script;
  g.voiceId = o.voiceId;
  g.voiceName = o.voiceName;
  g.items = {first};
  g.index = 0;
  g.clipID = o.clipID;
  g.speed = o.speed;
  g.previousText = o.previousText;
  g.nextText = o.nextText;
  g.originalItemID = o.originalItemID;
  g.patchStart = o.patchStart;
  g.patchEnd = o.patchEnd;
  g.savedGain = o.savedGain;
  g.hadGain = o.hadGain;
  publish(std::move(g));
}

void VoiceTakes::applyCurrentTake(const QString& id) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !it->clipID || it->index < 0 || it->index >= it->items.size() ||
      !store)
    return;
  const Take take = it->items.at(it->index);
  store->auditionUpdate([clip = *it->clipID, &take](ProjectState& s) {
    AudioClip* a = firstAudio(s, clip);
    if (!a) return;
    a->sourceURL = QUrl::fromLocalFile(take.path);
    a->sourceStart = 0;
    a->sourceDuration = std::max(take.duration, 0.1);
  });
}

void VoiceTakes::markClip(ProjectState& state, const QUuid& clip, bool provisional) const {
  markAudio(state, clip, provisional);
}

bool VoiceTakes::readyToKeep(const QString& id) {
  // The kept state always has the original silenced and the fix heard.
  const auto it = groups.constFind(id);
  if (it != groups.constEnd() && it->showingOriginal) (void)toggleAB(id);
  return true;
}

void VoiceTakes::kept(const Group& group) {
  QorAnalytics::capture(
      QStringLiteral("voice_take_kept"),
      {{QStringLiteral("takes"), int(group.items.size())},
       {QStringLiteral("kind"),
        group.kind == Kind::patch ? QStringLiteral("patch") : QStringLiteral("narration")}});
}

VoiceTakes::Change VoiceTakes::unplace(const Group& group) const {
  // The fix's clip goes and the original's envelope comes back, in one step.
  return [g = group](ProjectState& s) {
    if (g.clipID) s.audio.removeIf([&](const AudioClip& a) { return a.id == *g.clipID; });
    if (g.kind == Kind::patch && g.originalItemID)
      if (AudioClip* original = firstAudio(s, *g.originalItemID))
        original->gain = g.hadGain ? g.savedGain : std::nullopt;
  };
}

void VoiceTakes::discarded(const Group& group) {
  QorAnalytics::capture(QStringLiteral("voice_take_discarded"),
                        {{QStringLiteral("takes"), int(group.items.size())}});
}

QString VoiceTakes::missingText(const QString& id) const {
  (void)id;
  return kNoGroup;
}

std::optional<QString> VoiceTakes::toggleAB(const QString& id) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd()) return kNoGroup;
  if (it->kind != Kind::patch) return kNarrationAB;
  if (!store) return std::nullopt;
  Group g = *it;
  g.showingOriginal = !g.showingOriginal;
  const Group now = g;
  publish(std::move(g));
  store->auditionUpdate([&now](ProjectState& s) {
    if (now.clipID)
      if (AudioClip* fix = firstAudio(s, *now.clipID)) fix->isMuted = now.showingOriginal;
    if (!now.originalItemID) return;
    AudioClip* original = firstAudio(s, *now.originalItemID);
    if (!original) return;
    if (now.showingOriginal)
      original->gain = now.hadGain ? now.savedGain : std::nullopt;
    else
      original->gain = silencingGain(now.patchStart, now.patchEnd, *original);
  });
  return std::nullopt;
}

std::optional<QString> VoiceTakes::generateAnother(const QString& id) {
  return regenerate(id, [](Group&) {});
}

std::optional<QString> VoiceTakes::switchVoice(const QString& id, const QString& voiceId,
                                               const QString& voiceName) {
  return regenerate(id, [&](Group& g) {
    g.voiceId = voiceId;
    g.voiceName = voiceName;
  });
}

std::optional<QString> VoiceTakes::refine(const QString& id, const Refinement& move) {
  return regenerate(id, [&move](Group& g) {
    g.speed = std::clamp(g.speed.value_or(1.0) + move.speed, 0.7, 1.2);
    if (move.stability) g.stability = move.stability;
    if (move.style) g.style = move.style;
  });
}

std::optional<QString> VoiceTakes::regenerate(const QString& id,
                                              const std::function<void(Group&)>& edit) {
  const auto prepare = [this, &id, &edit](Group& g) -> std::optional<QString> {
    edit(g);
    const bool withdrawn =
        isWithdrawn ? isWithdrawn(g.voiceId) : VoiceRegistry::shared().isWithdrawn(g.voiceId);
    if (!withdrawn) return std::nullopt;
    // The group keeps its voice and settings; only the refusal is shown.
    const QString text = VoiceRegistry::withdrawnText(g.voiceName);
    groups[id].error = text;
    publish(id);
    return text;
  };
  return further(id, prepare, [](Group snapshot, int variant) {
    return generate(variant, std::move(snapshot));
  });
}

QCoro::Task<VoiceTakes::Made> VoiceTakes::generate(int variant, Group snapshot) {
  AudioGen::SpeechOptions options;
  options.speed = snapshot.speed;
  options.stability = snapshot.stability;
  options.style = snapshot.style;
  options.previousText = snapshot.previousText;
  options.nextText = snapshot.nextText;
  options.variant = variant;

  const Result<AudioGen::GeneratedAudio> made =
      co_await AudioGen::speak(snapshot.script, snapshot.voiceId, options, CancelFlag());
  Made out;
  if (!made) {
    out.failure = made.error().errorDescription();
    co_return out;
  }
  Take take;
  take.variant = variant;
  take.path = made->path;
  take.script = snapshot.script;
  take.voiceId = snapshot.voiceId;
  take.voiceName = snapshot.voiceName;
  take.duration = co_await MusicTakes::duration(made->path);
  out.take = take;
  co_return out;
}

void VoiceTakes::arrived(int variant) {
  QorAnalytics::capture(QStringLiteral("voice_take_generated"),
                        {{QStringLiteral("variant"), variant}});
}

QList<GainPoint> VoiceTakes::silencingGain(double start, double end, const AudioClip& clip) {
  constexpr double kRamp = 0.03;
  const double level = std::clamp(clip.volume, 0.0, 1.5);
  const double d = clip.sourceDuration;
  const double a = std::max(0.0, start - clip.timelineStart);
  const double b = std::min(end - clip.timelineStart, d);
  const QString hold = QStringLiteral("hold");
  const QString linear = QStringLiteral("linear");
  QList<GainPoint> points{{0, level, hold}};
  if (a - kRamp > 0) points.append({a - kRamp, level, linear});
  points.append({a, 0, hold});
  points.append({b, 0, linear});
  if (d > b + kRamp) points.append({b + kRamp, level, hold});
  points.append({d, level, hold});
  return points;
}
