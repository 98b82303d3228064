#include "Engine/Takes/TakeStores.h"

namespace {

// The in-memory verbs every group store shares.
template <typename Groups>
void setKept(TakeStore& store, Groups& groups, const QString& id, bool kept) {
  auto it = groups.find(id);
  if (it == groups.end() || it->isKept == kept) return;
  it->isKept = kept;
  emit store.groupsChanged();
}

template <typename Groups>
void forget(TakeStore& store, Groups& groups, const QString& id) {
  if (groups.remove(id) > 0) emit store.groupsChanged();
}

template <typename Groups>
void choose(TakeStore& store, Groups& groups, const QString& id, int index) {
  auto it = groups.find(id);
  if (it == groups.end() || index < 0 || index >= it->takes || index == it->index) return;
  it->index = index;
  emit store.groupsChanged();
}

}  // namespace

MusicTakes& MusicTakes::shared() {
  static MusicTakes s;
  return s;
}

void MusicTakes::put(const Group& group) {
  groups.insert(group.id, group);
  emit groupsChanged();
}
void MusicTakes::keep(const QString& id) { setKept(*this, groups, id, true); }
void MusicTakes::discard(const QString& id) { forget(*this, groups, id); }
void MusicTakes::reopen(const QString& id) { setKept(*this, groups, id, false); }
void MusicTakes::select(const QString& id, int index) { choose(*this, groups, id, index); }
std::optional<QString> MusicTakes::refine(const QString&, const std::optional<QString>&) {
  return kNotAvailable;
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
