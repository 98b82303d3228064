#include "Engine/Takes/TakeStores.h"

#include "Engine/Generation/AudioGenImport.h"
#include "Engine/Generation/FailureText.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Telemetry/QorAnalytics.h"

#include <algorithm>

namespace {

// The in-memory verbs every group store shares.
template <typename Groups>
void setKept(TakeStore& store, Groups& groups, const QString& id, bool kept) {
  auto it = groups.find(id);
  if (it == groups.end() || it->isKept == kept) return;
  it->isKept = kept;
  store.announceChanged(id);
}

template <typename Groups>
void forget(TakeStore& store, Groups& groups, const QString& id) {
  if (groups.remove(id) > 0) store.announceRemoved(id);
}

template <typename Groups>
void choose(TakeStore& store, Groups& groups, const QString& id, int index) {
  auto it = groups.find(id);
  if (it == groups.end() || index < 0 || index >= it->takes || index == it->index) return;
  it->index = index;
  store.announceChanged(id);
}

}  // namespace

TakeStore::TakeStore() = default;

void TakeStore::setStore(ProjectStore* projectStore) {
  disconnect(loads_);
  store = projectStore;
  if (projectStore)
    loads_ = connect(projectStore, &ProjectStore::loadCountChanged, this, &TakeStore::dropGroups);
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

namespace {

// The first audio clip with the id, writable; none when the document holds
// none.
AudioClip* firstAudio(ProjectState& state, const QUuid& id) {
  for (qsizetype i = 0; i < state.audio.size(); ++i)
    if (state.audio.at(i).id == id) return &state.audio[i];
  return nullptr;
}

// The verbs the audio group stores (music, voice) share. `publish` stores
// and announces a group.

// A kept group open again, then its clip provisional again (one undo step).
template <typename Groups, typename Publish>
void reopenAudioGroup(TakeStore& takes, const Groups& groups, const QString& id, Publish publish) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !it->isKept || !takes.store) return;
  auto g = *it;
  g.isKept = false;
  const std::optional<QUuid> clip = g.clipID;
  publish(std::move(g));
  if (clip && takes.store)  // the group's observers ran
    takes.store->mutate([c = *clip](ProjectState& s) {
      if (AudioClip* a = firstAudio(s, c)) a->isProvisional = true;
    });
}

// `undo(project, group)` (the store's own undoable change for the group as
// it stood), then the group forgotten, its removal announced and `event`
// counted with its takes. A group the change's observers dropped meanwhile
// is not announced again.
template <typename Groups, typename Undo>
void discardAudioGroup(TakeStore& takes, Groups& groups, const QString& id, const QString& event,
                       Undo undo) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !takes.store) return;
  undo(*takes.store, *it);
  const auto now = groups.constFind(id);
  if (now == groups.constEnd()) return;
  const int count = int(now->items.size());
  groups.remove(id);
  takes.announceRemoved(id);
  QorAnalytics::capture(event, {{QStringLiteral("takes"), count}});
}

}  // namespace

MusicTakes& MusicTakes::shared() {
  static MusicTakes s;
  return s;
}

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

bool MusicTakes::clearGroups() {
  if (groups.isEmpty()) return false;
  groups.clear();
  return true;
}

void MusicTakes::publish(Group group) {
  group.takes = int(group.items.size());
  const QString id = group.id;
  groups.insert(id, std::move(group));
  announceChanged(id);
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

void MusicTakes::select(const QString& id, int index) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || index < 0 || index >= it->items.size() || index == it->index)
    return;
  Group g = *it;
  g.index = index;
  publish(std::move(g));
  applyCurrentTake(id);
  QorAnalytics::capture(QStringLiteral("music_take_selected"), {{QStringLiteral("index"), index}});
}

void MusicTakes::refine(const QString& id, const std::optional<QString>& phrase) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || it->isGenerating) return;
  Group g = *it;
  int variant = 0;
  for (const Take& t : g.items) variant = std::max(variant, t.variant);
  variant = g.items.isEmpty() ? 1 : variant + 1;
  const QString prompt = phrase ? g.basePrompt + QStringLiteral(", ") + *phrase : g.basePrompt;
  g.isGenerating = true;
  g.error.reset();
  publish(g);
  generate(id, prompt, variant, std::move(g));  // runs on by itself
}

QCoro::Task<> MusicTakes::generate(QString id, QString prompt, int variant, Group snapshot) {
  QPointer<MusicTakes> self(this);
  AudioGen::MusicRequest request;
  request.prompt = prompt;
  request.lengthSec = snapshot.lengthSec;
  request.instrumental = snapshot.instrumental;
  request.sections = snapshot.sections.value_or(QList<AudioGen::MusicSection>{});
  request.variant = variant;
  request.takeGroup = id;

  std::optional<AudioGen::GeneratedAudio> made;
  QString failure;
  try {
    made = co_await AudioGen::generateMusic(request, CancelFlag());
  } catch (...) {
    failure = FailureText::of(std::current_exception(), QStringLiteral("Music generation failed"));
  }
  double seconds = 0;
  if (made) seconds = co_await duration(made->path);

  // The store and the group as they are now: a discarded group drops the
  // take, a changed one gets it in its current state.
  if (!self) co_return;
  const auto it = groups.constFind(id);
  if (it == groups.constEnd()) co_return;
  Group g = *it;
  g.isGenerating = false;
  if (!made) {
    g.error = failure;
    publish(std::move(g));
    co_return;
  }
  Take take;
  take.variant = variant;
  take.path = made->path;
  take.name = made->name;
  take.prompt = prompt;
  if (made->beat) take.bpm = made->beat->bpm;
  take.duration = seconds;
  g.items.append(take);
  // A kept group takes the new take in but keeps playing the kept one.
  const bool audition = !g.isKept;
  if (audition) g.index = int(g.items.size()) - 1;
  publish(std::move(g));
  if (audition) applyCurrentTake(id);
  QorAnalytics::capture(QStringLiteral("music_take_generated"),
                        {{QStringLiteral("variant"), variant}});
}

void MusicTakes::keep(const QString& id) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !it->clipID || it->index < 0 || it->index >= it->items.size() ||
      !store)
    return;
  const QUuid clip = *it->clipID;
  const std::optional<MediaAsset> asset = keptAsset(it->items.at(it->index), it->lengthSec);
  // The clip made permanent and its take in the library: one undo step.
  store->mutate([clip, &asset](ProjectState& s) {
    if (AudioClip* a = firstAudio(s, clip)) a->isProvisional = false;
    if (asset && std::none_of(s.library.cbegin(), s.library.cend(),
                              [&](const MediaAsset& m) { return m.url == asset->url; }))
      s.library.append(*asset);
  });
  const auto now = groups.constFind(id);  // the store's observers ran
  if (now == groups.constEnd()) return;
  Group g = *now;
  g.isKept = true;
  const int takes = int(g.items.size());
  const int index = g.index;
  publish(std::move(g));
  QorAnalytics::capture(QStringLiteral("music_take_kept"),
                        {{QStringLiteral("takes"), takes}, {QStringLiteral("index"), index}});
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

void MusicTakes::reopen(const QString& id) {
  reopenAudioGroup(*this, groups, id, [this](Group g) { publish(std::move(g)); });
}

void MusicTakes::discard(const QString& id) {
  discardAudioGroup(*this, groups, id, QStringLiteral("music_take_discarded"),
                    [](ProjectStore& project, const Group& g) {
                      if (g.clipID)
                        project.mutate([c = *g.clipID](ProjectState& s) {
                          s.audio.removeIf([&](const AudioClip& a) { return a.id == c; });
                        });
                    });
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

VoiceTakes& VoiceTakes::shared() {
  static VoiceTakes s;
  return s;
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

bool VoiceTakes::clearGroups() {
  if (groups.isEmpty()) return false;
  groups.clear();
  return true;
}

void VoiceTakes::put(const Group& group) {
  groups.insert(group.id, group);
  announceChanged(group.id);
}

void VoiceTakes::publish(Group group) {
  group.takes = int(group.items.size());
  const QString id = group.id;
  groups.insert(id, std::move(group));
  announceChanged(id);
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

void VoiceTakes::select(const QString& id, int index) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || index < 0 || index >= it->items.size() || index == it->index)
    return;
  Group g = *it;
  g.index = index;
  publish(std::move(g));
  applyCurrentTake(id);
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

void VoiceTakes::keep(const QString& id) {
  const auto it = groups.constFind(id);
  if (it == groups.constEnd() || !it->clipID || !store) return;
  const Group before = *it;
  // The kept state always has the original silenced and the fix heard.
  if (before.showingOriginal) (void)toggleAB(id);
  if (!store) return;
  store->mutate([clip = *before.clipID](ProjectState& s) {
    if (AudioClip* a = firstAudio(s, clip)) a->isProvisional = false;
  });
  const auto now = groups.constFind(id);  // the switch and the store's observers ran
  Group g = now == groups.constEnd() ? before : *now;
  g.isKept = true;
  const int takes = int(g.items.size());
  const bool patch = g.kind == Kind::patch;
  publish(std::move(g));
  QorAnalytics::capture(
      QStringLiteral("voice_take_kept"),
      {{QStringLiteral("takes"), takes},
       {QStringLiteral("kind"), patch ? QStringLiteral("patch") : QStringLiteral("narration")}});
}

void VoiceTakes::reopen(const QString& id) {
  reopenAudioGroup(*this, groups, id, [this](Group g) { publish(std::move(g)); });
}

void VoiceTakes::discard(const QString& id) {
  // The fix's clip goes and the original's envelope comes back, in one step.
  discardAudioGroup(*this, groups, id, QStringLiteral("voice_take_discarded"),
                    [](ProjectStore& project, const Group& group) {
                      const Group g = group;  // the change may drop the group
                      project.mutate([&g](ProjectState& s) {
                        if (g.clipID)
                          s.audio.removeIf([&](const AudioClip& a) { return a.id == *g.clipID; });
                        if (g.kind == Kind::patch && g.originalItemID)
                          if (AudioClip* original = firstAudio(s, *g.originalItemID))
                            original->gain = g.hadGain ? g.savedGain : std::nullopt;
                      });
                    });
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
  const auto it = groups.constFind(id);
  if (it == groups.constEnd()) return kNoGroup;
  if (it->isGenerating) return kGenerating;
  Group g = *it;
  edit(g);
  const bool withdrawn =
      isWithdrawn ? isWithdrawn(g.voiceId) : VoiceRegistry::shared().isWithdrawn(g.voiceId);
  if (withdrawn) {
    // The group keeps its voice and settings; only the refusal is shown.
    Group refused = *it;
    const QString text = VoiceRegistry::withdrawnText(g.voiceName);
    refused.error = text;
    publish(std::move(refused));
    return text;
  }
  int highest = -1;
  for (const Take& t : g.items) highest = std::max(highest, t.variant);
  const int variant = g.items.isEmpty() ? 1 : highest + 1;
  g.isGenerating = true;
  g.error.reset();
  publish(g);
  generate(id, variant, std::move(g));  // runs on by itself
  return std::nullopt;
}

QCoro::Task<> VoiceTakes::generate(QString id, int variant, Group snapshot) {
  QPointer<VoiceTakes> self(this);
  AudioGen::SpeechOptions options;
  options.speed = snapshot.speed;
  options.stability = snapshot.stability;
  options.style = snapshot.style;
  options.previousText = snapshot.previousText;
  options.nextText = snapshot.nextText;
  options.variant = variant;

  std::optional<AudioGen::GeneratedAudio> made;
  QString failure;
  try {
    made = co_await AudioGen::speak(snapshot.script, snapshot.voiceId, options, CancelFlag());
  } catch (...) {
    failure = FailureText::of(std::current_exception(), QStringLiteral("Speech generation failed"));
  }
  double seconds = 0;
  if (made) seconds = co_await MusicTakes::duration(made->path);

  // The store and the group as they are now: a discarded group drops the
  // take, a changed one gets it in its current state.
  if (!self) co_return;
  const auto it = groups.constFind(id);
  if (it == groups.constEnd()) co_return;
  Group g = *it;
  g.isGenerating = false;
  if (!made) {
    g.error = failure;
    publish(std::move(g));
    co_return;
  }
  Take take;
  take.variant = variant;
  take.path = made->path;
  take.script = snapshot.script;
  take.voiceId = snapshot.voiceId;
  take.voiceName = snapshot.voiceName;
  take.duration = seconds;
  g.items.append(take);
  // A kept group takes the new take in but keeps playing the kept one.
  const bool audition = !g.isKept;
  if (audition) g.index = int(g.items.size()) - 1;
  publish(std::move(g));
  if (audition) applyCurrentTake(id);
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
