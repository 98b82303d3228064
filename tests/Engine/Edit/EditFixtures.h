#pragma once
// Small builders for timeline documents used by the edit operation tests.

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/TimelineLint.h"
#include "Engine/Edit/TimelineLintKeys.h"
#include "Engine/Project/ProjectStore.h"

#include "support/RecordBuilders.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <type_traits>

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
  VideoClip c = RecordBuilders::videoClip(start, length * (speed > 0 ? speed : 1), track, media());
  c.sourceStart = sourceStart;
  c.speed = speed;
  return c;
}

inline AudioClip sound(double start, double length, int track = 0, double sourceStart = 10) {
  AudioClip a = RecordBuilders::audioClip(start, length, track, media());
  a.sourceStart = sourceStart;
  return a;
}

inline MotionClip motion(double start, double duration, int track = 1) {
  return RecordBuilders::motionClip(start, duration, track);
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

// The kinds of timeline checker findings that no edit may leave behind
// where there were none: items overlapping on a video track, a link whose
// picture or sound is gone, linked starts drifted apart. Tests whose edits
// leave one of them on purpose (a locked sound that stays behind, a partner
// carried onto an occupied track) name it as allowed.
using Findings = QSet<QString>;
inline Findings structuralKinds() {
  namespace K = TimelineLintKeys;
  return {K::overlap, K::orphanedLink, K::desyncedLink};
}

// The checker's findings of those kinds, as "<type>@<seconds>", sorted.
inline QStringList structuralFaults(const ProjectState& s) {
  namespace K = TimelineLintKeys;
  QStringList found;
  const auto noTranscripts = [](double, const QUrl&) { return std::optional<bool>(); };
  const Findings kinds = structuralKinds();
  for (const QJsonValue& v :
       TimelineLint::report(s, noTranscripts).value(K::violations).toArray()) {
    const QJsonObject o = v.toObject();
    const QString type = o.value(K::type).toString();
    if (kinds.contains(type))
      found.append(type + QLatin1Char('@') + QString::number(o.value(K::atSeconds).toDouble()));
  }
  found.sort();
  return found;
}

// The checker after one edit step: the document holds no kind of structural
// fault that the document before the step was free of, apart from the
// `allowed` kinds. (A fixture built with a fault keeps it; a step must not
// add another kind.)
inline void expectChecked(const ProjectState& after, const ProjectState& before,
                          const Findings& allowed = {}) {
  Findings had = allowed;
  for (const QString& f : structuralFaults(before)) had.insert(f.section(QLatin1Char('@'), 0, 0));
  for (const QString& f : structuralFaults(after))
    EXPECT_TRUE(had.contains(f.section(QLatin1Char('@'), 0, 0)))
        << "the step left " << f.toStdString();
}

// Runs one state-function edit (`step`, which changes `s`), then the checker
// on what it left; returns what the edit returned.
template <typename Step>
auto checkedStep(ProjectState& s, Step&& step, const Findings& allowed = {}) {
  const ProjectState before = s;
  if constexpr (std::is_void_v<std::invoke_result_t<Step&>>) {
    step();
    expectChecked(s, before, allowed);
  } else {
    auto result = step();
    expectChecked(s, before, allowed);
    return result;
  }
}

// Runs the checker (expectChecked, with the `allowed` kinds) on every
// document the store publishes while it lives: each step of a store-level
// edit, each undo and redo. Make
// it after the store has loaded its fixture; a later load is not an edit and
// must not happen while it watches.
class CheckEveryStep {
 public:
  explicit CheckEveryStep(ProjectStore& store, Findings allowed = {})
      : store_(store), allowed_(std::move(allowed)) {
    QObject::connect(&store, &ProjectStore::stateAboutToChange, &context_,
                     [this] { before_ = store_.state(); });
    QObject::connect(&store, &ProjectStore::stateChanged, &context_, [this] {
      ++steps_;
      expectChecked(store_.state(), before_, allowed_);
    });
  }
  CheckEveryStep(const CheckEveryStep&) = delete;
  CheckEveryStep& operator=(const CheckEveryStep&) = delete;

  int steps() const { return steps_; }  // documents checked so far

 private:
  ProjectStore& store_;
  Findings allowed_;
  QObject context_;  // ends the connections with the watcher
  ProjectState before_;
  int steps_ = 0;
};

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
