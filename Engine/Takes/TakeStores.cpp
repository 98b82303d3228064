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
