#include "Engine/Project/ProjectStore.h"

#include "ProjectFixtures.h"

#include <gtest/gtest.h>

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
