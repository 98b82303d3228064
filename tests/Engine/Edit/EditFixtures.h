#pragma once
// Small builders for timeline documents used by the edit operation tests.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Project/ProjectStore.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace EditFixtures {

using EditorOps::Span;

inline bool sameDocument(const ProjectState& a, const ProjectState& b) { return a == b; }

inline QUrl media(const QString& name = QStringLiteral("a")) {
  return QUrl(QStringLiteral("file:///media/%1.mov").arg(name));
}

// A video clip of `length` timeline seconds at `speed`, its source starting
// at `sourceStart`.
inline VideoClip video(double start, double length, int track = 0, double speed = 1,
                       double sourceStart = 10) {
  VideoClip c;
  c.name = QStringLiteral("clip");
  c.sourceURL = media();
  c.sourceStart = sourceStart;
  c.sourceDuration = length * (speed > 0 ? speed : 1);
  c.timelineStart = start;
  c.track = track;
  c.speed = speed;
  return c;
}

inline AudioClip sound(double start, double length, int track = 0, double sourceStart = 10) {
  AudioClip a;
  a.name = QStringLiteral("sound");
  a.sourceURL = media();
  a.sourceStart = sourceStart;
  a.sourceDuration = length;
  a.timelineStart = start;
  a.track = track;
  return a;
}

inline MotionClip motion(double start, double duration, int track = 1) {
  MotionClip m;
  m.name = QStringLiteral("title");
  m.spec.durationSeconds = duration;
  m.timelineStart = start;
  m.track = track;
  return m;
}

// Gives the picture and the sound one fresh link id.
inline void linkPair(VideoClip& picture, AudioClip& sound) {
  const QUuid l = QUuid::createUuid();
  picture.linkID = l;
  sound.linkID = l;
}

inline const VideoClip* findClip(const ProjectState& s, const QUuid& id) {
  for (const VideoClip& c : s.clips)
    if (c.id == id) return &c;
  return nullptr;
}
inline const AudioClip* findAudio(const ProjectState& s, const QUuid& id) {
  for (const AudioClip& a : s.audio)
    if (a.id == id) return &a;
  return nullptr;
}
inline const MotionClip* findMotion(const ProjectState& s, const QUuid& id) {
  for (const MotionClip& m : s.motions)
    if (m.id == id) return &m;
  return nullptr;
}

// The history of a store around one store-level call.
struct History {
  qint64 revision = 0;
  qsizetype undoDepth = 0;
  ProjectState state;
  explicit History(const ProjectStore& store)
      : revision(store.revision()), undoDepth(store.undoStack().size()), state(store.state()) {}
};

// A refused call leaves the document, `revision` and the undo stack alone.
inline void expectUntouched(const ProjectStore& store, const History& before) {
  EXPECT_EQ(store.revision(), before.revision);
  EXPECT_EQ(store.undoStack().size(), before.undoDepth);
  EXPECT_TRUE(sameDocument(store.state(), before.state));
}

// An accepted call records exactly `steps` undo steps (the history keeps at
// most kMaxSnapshots); a single step records the document from before it.
inline void expectSteps(const ProjectStore& store, const History& before, int steps = 1) {
  EXPECT_EQ(store.revision(), before.revision + steps);
  EXPECT_EQ(store.undoStack().size(),
            std::min<qsizetype>(before.undoDepth + steps, ProjectStore::kMaxSnapshots));
  if (steps == 1 && !store.undoStack().isEmpty()) {
    EXPECT_TRUE(store.undoStack().last() == before.state);
  }
}

}  // namespace EditFixtures
