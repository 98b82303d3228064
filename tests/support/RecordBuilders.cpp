#include "support/RecordBuilders.h"

namespace RecordBuilders {

QUrl mediaUrl(const QString& file) { return QUrl::fromLocalFile(QStringLiteral("/media/") + file); }

VideoClip videoClip(double start, double duration, qint64 track, const QUrl& source,
                    const QString& name) {
  VideoClip c;
  c.name = name;
  c.sourceURL = source;
  c.sourceDuration = duration;
  c.timelineStart = start;
  c.track = track;
  return c;
}

AudioClip audioClip(double start, double duration, qint64 track, const QUrl& source,
                    const QString& name) {
  AudioClip a;
  a.name = name;
  a.sourceURL = source;
  a.sourceDuration = duration;
  a.timelineStart = start;
  a.track = track;
  return a;
}

MotionClip motionClip(double start, double duration, qint64 track, const QString& name) {
  MotionClip m;
  m.name = name;
  m.spec.durationSeconds = duration;
  m.timelineStart = start;
  m.track = track;
  return m;
}

MediaAsset mediaAsset(const QUrl& url, double duration, bool hasVideo, bool hasAudio,
                      const QString& name) {
  MediaAsset m;
  m.name = name;
  m.url = url;
  m.duration = duration;
  m.hasVideo = hasVideo;
  m.hasAudio = hasAudio;
  return m;
}

Transition transition(qint64 track, double time, double duration) {
  Transition t;
  t.track = track;
  t.time = time;
  t.duration = duration;
  return t;
}

}  // namespace RecordBuilders
