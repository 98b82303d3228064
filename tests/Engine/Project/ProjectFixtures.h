#pragma once
// Small documents for the project tests.

#include "Engine/Model/ProjectState.h"

#include "support/RecordBuilders.h"

#include <QUrl>

namespace ProjectFixtures {

inline VideoClip videoClip(double start, double duration, qint64 track = 0, double speed = 1) {
  VideoClip c = RecordBuilders::videoClip(start, duration, track);
  c.speed = speed;
  return c;
}

using RecordBuilders::audioClip;
using RecordBuilders::motionClip;
using RecordBuilders::transition;

// A document with one clip, so it counts as worth restoring.
inline ProjectState withOneClip(const QString& name = QStringLiteral("Trip")) {
  ProjectState s;
  s.name = name;
  s.clips.append(videoClip(0, 4));
  return s;
}

}  // namespace ProjectFixtures
