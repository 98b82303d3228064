#include "Engine/Takes/TakeStores.h"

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

void MusicTakes::adopt(const Opening&) {}
void MusicTakes::select(const QString&, int) {}
void MusicTakes::refine(const QString&, const std::optional<QString>&) {}
void MusicTakes::keep(const QString&) {}
void MusicTakes::reopen(const QString&) {}
void MusicTakes::discard(const QString&) {}
void MusicTakes::applyCurrentTake(const QString&) {}

MusicTakes::Window MusicTakes::fitWindow(Window old, double) { return old; }

QCoro::Task<double> MusicTakes::duration(QString) { co_return 0.0; }

QCoro::Task<> MusicTakes::generate(QString, QString, int, Group) { co_return; }
QCoro::Task<> MusicTakes::importTake(Take, double) { co_return; }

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
  emit groupsChanged();
}
void VoiceTakes::keep(const QString& id) { setKept(*this, groups, id, true); }
void VoiceTakes::discard(const QString& id) { forget(*this, groups, id); }
void VoiceTakes::reopen(const QString& id) { setKept(*this, groups, id, false); }
void VoiceTakes::select(const QString& id, int index) { choose(*this, groups, id, index); }
std::optional<QString> VoiceTakes::toggleAB(const QString&) { return kNotAvailable; }
std::optional<QString> VoiceTakes::generateAnother(const QString&) { return kNotAvailable; }
std::optional<QString> VoiceTakes::switchVoice(const QString&, const QString&, const QString&) {
  return kNotAvailable;
}
std::optional<QString> VoiceTakes::refine(const QString&, const Refinement&) {
  return kNotAvailable;
}

VideoTakes& VideoTakes::shared() {
  static VideoTakes s;
  return s;
}

bool VideoTakes::clearGroups() {
  if (groups.isEmpty()) return false;
  groups.clear();
  return true;
}

void VideoTakes::put(const Group& group) {
  groups.insert(group.id, group);
  emit groupsChanged();
}
void VideoTakes::setGroups(QMap<QString, Group> all) {
  if (all == groups) return;
  groups = std::move(all);
  emit groupsChanged();
}
void VideoTakes::keep(const QString& id) { setKept(*this, groups, id, true); }
void VideoTakes::discard(const QString& id) { forget(*this, groups, id); }
void VideoTakes::reopen(const QString& id) { setKept(*this, groups, id, false); }
void VideoTakes::select(const QString& id, int index) { choose(*this, groups, id, index); }
std::optional<QString> VideoTakes::generateAnother(const QString&) { return kNotAvailable; }
std::optional<QString> VideoTakes::refine(const QString&, const QString&) { return kNotAvailable; }
std::optional<QString> VideoTakes::reimagine(const QString&, const QString&) {
  return kNotAvailable;
}

std::optional<QString> VideoTakes::reprompt(const VideoClip& clip, const QString&,
                                            const QByteArray&, const QByteArray&) {
  if (!clip.genSpec) return std::nullopt;
  return kNotAvailable;
}

CaptionTakes& CaptionTakes::shared() {
  static CaptionTakes s;
  return s;
}
QString CaptionTakes::adopt(const QString& groupID, const QList<QUuid>&, const QString&) {
  return groupID;
}

EnhanceTakes& EnhanceTakes::shared() {
  static EnhanceTakes s;
  return s;
}

std::optional<QUuid> EnhanceTakes::groupID(const QUuid&) const { return std::nullopt; }

QCoro::Task<std::optional<QString>> EnhanceTakes::enhance(QUuid clipID) {
  jobs_.insert(clipID);
  emit jobsChanged();
  QCoro::Task<std::optional<QString>> job = runEnhance(clipID);
  std::optional<QString> failure = co_await std::move(job);
  jobs_.remove(clipID);
  emit jobsChanged();
  co_return failure;
}

QCoro::Task<std::optional<QString>> EnhanceTakes::runEnhance(QUuid clipID) {
  if (store) {
    bool found = false;
    for (const AudioClip& a : store->state().audio) found = found || a.id == clipID;
    if (!found) co_return kNoAudioItem;
  }
  co_return kNotAvailable;
}
