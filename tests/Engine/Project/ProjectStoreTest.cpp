#include "Engine/Project/ProjectStore.h"

#include "ProjectFixtures.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>
#include <vector>

using namespace ProjectFixtures;

namespace {

void rename(ProjectStore& store, const QString& name) {
  store.mutate([&](ProjectState& s) { s.name = name; });
}

}  // namespace

TEST(ProjectStore, MutateAnnouncesStateThenRevisionBeforeEachChange) {
  ProjectStore store;
  QStringList heard;
  QObject::connect(&store, &ProjectStore::stateAboutToChange,
                   [&] { heard << "state? " + store.state().name; });
  QObject::connect(&store, &ProjectStore::stateChanged,
                   [&] { heard << "state " + store.state().name; });
  QObject::connect(&store, &ProjectStore::revisionAboutToChange,
                   [&] { heard << QStringLiteral("revision? %1").arg(store.revision()); });
  QObject::connect(&store, &ProjectStore::revisionChanged,
                   [&](qint64 r) { heard << QStringLiteral("revision %1").arg(r); });
  rename(store, "B");
  EXPECT_EQ(heard, (QStringList{"state? New project", "state B", "revision? 0", "revision 1"}));

  // A closure that changes nothing still records a step and clears redo.
  store.undo();
  ASSERT_EQ(store.redoStack().size(), 1);
  store.mutate([](ProjectState&) {});
  EXPECT_EQ(store.undoStack().size(), 1);
  EXPECT_TRUE(store.redoStack().isEmpty());
  EXPECT_EQ(store.revision(), 3);
}

TEST(ProjectStore, KeepsTheNewestHundredSnapshots) {
  ProjectStore store;
  for (int i = 1; i <= 150; ++i) rename(store, QString::number(i));
  ASSERT_EQ(store.undoStack().size(), ProjectStore::kMaxSnapshots);
  EXPECT_EQ(store.undoStack().first().name, QStringLiteral("50"));  // from before call 51
  for (int i = 0; i < 100; ++i) store.undo();
  EXPECT_EQ(store.state().name, QStringLiteral("50"));
  const qint64 revision = store.revision();
  store.undo();
  EXPECT_EQ(store.state().name, QStringLiteral("50"));
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(store.undoStack().size() + store.redoStack().size(), ProjectStore::kMaxSnapshots);
}

TEST(ProjectStore, UndoRedoRoundTrips) {
  ProjectStore store;
  store.undo();
  store.redo();
  EXPECT_EQ(store.revision(), 0);

  rename(store, "B");
  const ProjectState b = store.state();
  store.undo();
  EXPECT_EQ(store.state().name, QStringLiteral("New project"));
  store.redo();
  EXPECT_EQ(store.state(), b);
  EXPECT_EQ(store.revision(), 3);

  // mutate A→B, direct assignment B→C, undo: A again, and redo gives C.
  ProjectState c = store.state();
  c.name = QStringLiteral("C");
  const qint64 before = store.revision();
  store.setState(c);
  EXPECT_EQ(store.revision(), before);
  store.undo();
  EXPECT_EQ(store.state().name, QStringLiteral("New project"));
  store.redo();
  EXPECT_EQ(store.state().name, QStringLiteral("C"));
}

TEST(ProjectStore, CommitLiveRecordsTheBaseEvenWhenUnchanged) {
  ProjectStore store;
  rename(store, "A");
  store.undo();
  const ProjectState base = store.state();
  ProjectState dragged = base;
  dragged.clips.append(videoClip(0, 2));
  store.setState(dragged);
  store.commitLive(base);
  EXPECT_TRUE(store.redoStack().isEmpty());
  EXPECT_EQ(store.undoStack().last(), base);
  store.undo();
  EXPECT_EQ(store.state(), base);

  const qint64 undoDepth = store.undoStack().size();
  store.commitLive(store.state());
  EXPECT_EQ(store.undoStack().size(), undoDepth + 1);
}

TEST(ProjectStore, CommitLiveTakesABaseFromItsOwnFullHistory) {
  ProjectStore store;
  for (int i = 1; i <= ProjectStore::kMaxSnapshots; ++i) rename(store, QString::number(i));
  // The oldest snapshot is dropped while the base is recorded.
  store.commitLive(store.undoStack().first());
  ASSERT_EQ(store.undoStack().size(), ProjectStore::kMaxSnapshots);
  EXPECT_EQ(store.undoStack().last().name, QStringLiteral("New project"));
}

TEST(ProjectStore, LoadForgetsHistoryAndCountsLoads) {
  ProjectStore store;
  rename(store, "A");
  store.undo();
  ProjectState doc = withOneClip();
  doc.transitions.append(transition(0, 99));  // orphan
  store.load(doc);
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_TRUE(store.redoStack().isEmpty());
  EXPECT_EQ(store.revision(), 3);
  EXPECT_EQ(store.loadCount(), 1);
  EXPECT_EQ(store.state().transitions.size(), 1);
  store.auditionUpdate([](ProjectState& s) { s.transitions.append(transition(1, 50)); });
  EXPECT_EQ(store.revision(), 4);
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_EQ(store.state().transitions.size(), 2);
  store.mutate([](ProjectState&) {});
  EXPECT_TRUE(store.state().transitions.isEmpty());
}

TEST(ProjectStore, TransitionsOutliveTheirCutByLessThanTwoHundredths) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    QList<MotionClip> motions;
    bool survives;
  };
  const Case cases[] = {
      {"ends at 4.99, next starts at 5.01",
       {videoClip(0, 4.99, 1), videoClip(5.01, 3, 1)},
       {},
       true},
      {"one clip across the cut counts for both",
       {videoClip(0, 4.99, 1), videoClip(4.995, 1, 1)},
       {},
       true},
      {"second moved to 5.05", {videoClip(0, 4.99, 1), videoClip(5.05, 3, 1)}, {}, false},
      {"speed counts in the end", {videoClip(0, 9.98, 1, 2), videoClip(5, 1, 1)}, {}, true},
      {"clips on another track", {videoClip(0, 5, 2), videoClip(5, 3, 2)}, {}, false},
      {"cut made of motion clips", {}, {motionClip(0, 5, 1), motionClip(5, 3, 1)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    store.mutate([&](ProjectState& s) {
      s.clips = c.clips;
      s.motions = c.motions;
      s.transitions = {transition(1, 5.0)};
    });
    EXPECT_EQ(store.state().transitions.size(), c.survives ? 1 : 0);
  }
  // A gap of exactly 0.02 s (exact in binary: 1.0 against 1.02 and 0.98).
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    s.clips = {videoClip(0, 1, 0), videoClip(1.02, 1, 0)};
    s.transitions = {transition(0, 1.0)};
  });
  EXPECT_TRUE(store.state().transitions.isEmpty());
}

TEST(ProjectStore, SnapshotsShareUnchangedLists) {
  ProjectStore store;
  store.mutate([](ProjectState& s) {
    for (int i = 0; i < 50; ++i) s.clips.append(videoClip(i, 1));
  });
  rename(store, "B");
  EXPECT_TRUE(store.undoStack().last().clips.isSharedWith(store.state().clips));
}

namespace {

// Every record of every list is found at its own position, and an id of
// `seen` that no record of the list carries is not found in it.
void expectLookupsMatch(const ProjectState& s, const QList<QUuid>& seen) {
  const auto check = [&](const auto& list) {
    QSet<QUuid> held;
    for (qsizetype i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list.indexOfId(list.at(i).id), i);
      held.insert(list.at(i).id);
    }
    for (const QUuid& id : seen) {
      if (!held.contains(id)) {
        EXPECT_EQ(list.indexOfId(id), -1);
      }
    }
  };
  check(s.clips);
  check(s.audio);
  check(s.motions);
}

}  // namespace

// Undo and redo bring back documents whose id lookups were shared with the
// edits that followed them: structural changes of the later document must not
// move the positions an earlier one answers with.
TEST(ProjectStore, LookupsStayTrueThroughUndoAndRedoOfStructuralEdits) {
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> change;
  };
  const std::vector<Case> cases{
      {"insert at the front", [](ProjectState& s) { s.clips.insert(0, videoClip(-5, 1)); }},
      {"remove from the middle", [](ProjectState& s) { s.clips.removeAt(s.clips.size() / 2); }},
      {"append to every list",
       [](ProjectState& s) {
         s.clips.append(videoClip(500, 1));
         s.audio.append(audioClip(500, 1));
         s.motions.append(motionClip(500, 2, 3));
       }},
      {"remove by predicate",
       [](ProjectState& s) {
         s.audio.removeIf([](const AudioClip& a) { return a.timelineStart < 3; });
       }},
      {"write one record", [](ProjectState& s) { s.clips[1].timelineStart += 0.5; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectStore store;
    ProjectState start;
    for (int i = 0; i < 10; ++i) {
      start.clips.append(videoClip(i, 1));
      start.audio.append(audioClip(i, 1));
      start.motions.append(motionClip(i, 1, 4));
    }
    store.load(start);
    QList<QUuid> seen;
    for (const VideoClip& v : start.clips) seen.append(v.id);
    for (const AudioClip& a : start.audio) seen.append(a.id);
    expectLookupsMatch(store.state(), seen);
    // Three steps of the same change, looked up after each, then undone
    // and redone one by one.
    for (int step = 0; step < 3; ++step) {
      store.mutate(c.change);
      for (const VideoClip& v : store.state().clips) seen.append(v.id);
      for (const AudioClip& a : store.state().audio) seen.append(a.id);
      for (const MotionClip& m : store.state().motions) seen.append(m.id);
      expectLookupsMatch(store.state(), seen);
    }
    for (int step = 0; step < 3; ++step) {
      store.undo();
      expectLookupsMatch(store.state(), seen);
    }
    EXPECT_EQ(store.state(), start);
    for (int step = 0; step < 3; ++step) {
      store.redo();
      expectLookupsMatch(store.state(), seen);
    }
    // A new edit after an undo starts from the restored document's lookups.
    store.undo();
    store.mutate(c.change);
    expectLookupsMatch(store.state(), seen);
    store.undo();
    expectLookupsMatch(store.state(), seen);
  }
}
