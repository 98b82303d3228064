#pragma once
// Small documents for the project tests.

#include "Engine/Model/ProjectState.h"

#include <QUrl>

namespace ProjectFixtures {

inline VideoClip videoClip(double start, double duration, qint64 track = 0, double speed = 1) {
  VideoClip c;
  c.name = QStringLiteral("clip");
  c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/clip.mov"));
  c.timelineStart = start;
  c.sourceDuration = duration;
  c.track = track;
  c.speed = speed;
  return c;
}

inline AudioClip audioClip(double start, double duration, qint64 track = 0) {
  AudioClip a;
  a.name = QStringLiteral("sound");
  a.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/sound.wav"));
  a.timelineStart = start;
  a.sourceDuration = duration;
  a.track = track;
  return a;
}

inline MotionClip motionClip(double start, double specDuration, int track = 0) {
  MotionClip m;
  m.name = QStringLiteral("title");
  m.spec.durationSeconds = specDuration;
  m.timelineStart = start;
  m.track = track;
  return m;
}

inline Transition transition(qint64 track, double time) {
  Transition t;
  t.track = track;
  t.time = time;
  t.duration = 0.5;
  return t;
}

// A document with one clip, so it counts as worth restoring.
inline ProjectState withOneClip(const QString& name = QStringLiteral("Trip")) {
  ProjectState s;
  s.name = name;
  s.clips.append(videoClip(0, 4));
  return s;
}

}  // namespace ProjectFixtures
