#include "Engine/Takes/TakeStores.h"

MusicTakes& MusicTakes::shared() {
  static MusicTakes s;
  return s;
}
VoiceTakes& VoiceTakes::shared() {
  static VoiceTakes s;
  return s;
}
VideoTakes& VideoTakes::shared() {
  static VideoTakes s;
  return s;
}
void VideoTakes::setGroups(QMap<QUuid, Group> groups) {
  if (groups == groups_) return;
  groups_ = std::move(groups);
  emit groupsChanged();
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
