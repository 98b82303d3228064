// Dissolves at cuts (including cuts with no spare media), the marker toggle
// and the in/out range.

#include "Agent/Executor/Tools/EditToolFixture.h"

namespace {

using namespace tooltest;

struct TransitionTools : EditToolTest {
  VideoClip a = clip(0, 4, 0, "a.mov", 1);  // 1 s of a.mov before its in point
  VideoClip b = clip(4, 3, 0, "b.mov", 2);

  void SetUp() override {
    EditToolTest::SetUp();
    ProjectState s;
    s.library = {asset("a.mov", 10), asset("b.mov", 10)};
    s.clips = {a, b};
    load(s);
  }
};

TEST_F(TransitionTools, DurationIsClampedAndASecondCallReTimesTheSameCut) {
  struct Case {
    const char* name;
    QJsonValue duration;
    double stored;
  } cases[] = {
      {"above the range", 5, 3.0},
      {"below the range", 0.02, 0.1},
      {"text is absent", "1.5", 0.5},
      {"in range", 1.2, 1.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("add_transition", {{"afterClipId", idOf(a.id)}, {"durationSeconds", c.duration}}),
              (QJsonObject{{"ok", true}}));
    ASSERT_EQ(doc().transitions.size(), 1);
    EXPECT_DOUBLE_EQ(doc().transitions[0].duration, c.stored);
    EXPECT_DOUBLE_EQ(doc().transitions[0].time, 4);
  }
  EXPECT_EQ(undoSteps(), 4);
  run("add_transition", {{"afterClipId", idOf(a.id)}, {"durationSeconds", 1.2}});  // as it is
  EXPECT_EQ(undoSteps(), 4);
}

TEST_F(TransitionTools, RefusesWhereThereIsNoCutOrNoMediaToBlend) {
  const QString noCut = QStringLiteral(
      "No cut there: the clip after this one must start exactly where it ends (close the gap "
      "first)");
  struct Case {
    const char* name;
    double secondStart;
    double outgoingSourceStart;  // a.mov is 10 s; the clip plays 4 s of it
    double incomingSourceStart;
    QString expectedError;  // empty: accepted
  } cases[] = {
      {"gap of 0.05 s is no cut", 4.05, 1, 2, noCut},
      {"gap of 0.01 s is a cut", 4.01, 1, 2, {}},
      {"only the outgoing clip has spare media", 4, 1, 0, {}},
      {"only the incoming clip has spare media", 4, 6, 2, {}},
      {"neither has spare media", 4, 6, 0, QStringLiteral("No spare media")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.library = {asset("a.mov", 10), asset("b.mov", 10)};
    VideoClip first = clip(0, 4, 0, "a.mov", c.outgoingSourceStart);
    s.clips = {first, clip(c.secondStart, 3, 0, "b.mov", c.incomingSourceStart)};
    load(s);
    const QJsonObject result = run("add_transition", {{"afterClipId", idOf(first.id)}});
    if (c.expectedError.isEmpty()) {
      EXPECT_EQ(result, (QJsonObject{{"ok", true}}));
      ASSERT_EQ(doc().transitions.size(), 1);
      EXPECT_DOUBLE_EQ(doc().transitions[0].time, 4);
      EXPECT_EQ(undoSteps(), 1);
    } else {
      EXPECT_EQ(result.keys(), QStringList{"error"});
      EXPECT_TRUE(result["error"].toString().startsWith(c.expectedError))
          << result["error"].toString().toStdString();
      EXPECT_TRUE(doc().transitions.isEmpty());
      EXPECT_EQ(undoSteps(), 0);
    }
  }
}

TEST_F(TransitionTools, LastClipOnItsTrackAndMissingIdsAreRefused) {
  EXPECT_TRUE(run("add_transition", {{"afterClipId", idOf(b.id)}})["error"].toString().startsWith(
      "No cut there"));
  EXPECT_EQ(run("add_transition", {{"afterClipId", "nope"}}), err("afterClipId required"));
  EXPECT_EQ(run("remove_transition", {}), err("transitionId required"));
  EXPECT_EQ(run("remove_transition", {{"transitionId", idOf(QUuid::createUuid())}}),
            err("No transition with that id"));
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(TransitionTools, RemoveTakesTheTransitionAwayInOneStep) {
  run("add_transition", {{"afterClipId", idOf(a.id)}});
  const QString id = idOf(doc().transitions[0].id);
  EXPECT_EQ(run("remove_transition", {{"transitionId", id.toLower()}}),
            (QJsonObject{{"ok", true}}));
  EXPECT_TRUE(doc().transitions.isEmpty());
  EXPECT_EQ(undoSteps(), 2);
}

// The agent's add never takes a marker away: where one already stands
// (within 0.05 s) it is kept, renamed when a new name is given, and the
// answer says so; only a change records an undo step.
TEST_F(EditToolTest, MarkerAddKeepsAMarkerAlreadyThereAndAddsAtZeroForNegativeTimes) {
  Marker existing;
  existing.time = 12.03;
  existing.name = QStringLiteral("Old");
  ProjectState s;
  s.markers = {existing};
  load(s);
  const QString kept = QStringLiteral(
      "A marker already stands at 12.03 s; it was kept as it is. "
      "No marker was added.");
  const QString renamed = QStringLiteral(
      "A marker already stood at 12.03 s; it was kept and renamed. No marker was added.");
  struct Case {
    const char* name;
    QJsonObject input;
    QString nameAfter;
    QString note;
    int steps;
  };
  const Case cases[] = {
      {"no name", {{"atSeconds", 12.0}}, "Old", kept, 0},
      {"the same name", {{"atSeconds", 12.07}, {"name", "Old"}}, "Old", kept, 0},
      {"an empty name", {{"atSeconds", 11.99}, {"name", ""}}, "Old", kept, 0},
      {"a new name", {{"atSeconds", 12.0}, {"name", "Hook"}}, "Hook", renamed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(s);
    EXPECT_EQ(run("add_marker", c.input), (QJsonObject{{"ok", true},
                                                       {"markerId", idOf(existing.id)},
                                                       {"existing", true},
                                                       {"atSeconds", 12.03},
                                                       {"name", c.nameAfter},
                                                       {"note", c.note}}));
    ASSERT_EQ(doc().markers.size(), 1);
    EXPECT_EQ(doc().markers[0].id, existing.id);
    EXPECT_EQ(doc().markers[0].time, 12.03);
    EXPECT_EQ(doc().markers[0].name, c.nameAfter);
    EXPECT_EQ(undoSteps(), c.steps);
  }

  // Further off is another moment: a second marker.
  load(s);
  const QJsonObject added = run("add_marker", {{"atSeconds", 12.1}, {"name", "Hook"}});
  ASSERT_EQ(doc().markers.size(), 2);
  EXPECT_EQ(added, (QJsonObject{{"ok", true}, {"markerId", idOf(doc().markers[1].id)}}));
  EXPECT_EQ(doc().markers[1].name, QStringLiteral("Hook"));
  run("add_marker", {{"atSeconds", -2}});
  EXPECT_DOUBLE_EQ(doc().markers[2].time, 0);
  EXPECT_EQ(run("add_marker", {{"atSeconds", "3"}}), err("atSeconds must be a number"));
  EXPECT_EQ(undoSteps(), 2);
}

TEST_F(EditToolTest, InOutKeepsThePointThisCallSet) {
  struct Case {
    const char* name;
    std::optional<double> in, out;  // before the call
    QJsonObject input;
    QJsonValue inPoint, outPoint;
  } cases[] = {
      {"in after the out point", std::nullopt, 8, {{"inSeconds", 10}}, 10, QJsonValue::Null},
      {"out before the in point", 10, std::nullopt, {{"outSeconds", 8}}, QJsonValue::Null, 8},
      {"both, crossing",
       std::nullopt,
       std::nullopt,
       {{"inSeconds", 5}, {"outSeconds", 4}},
       5,
       QJsonValue::Null},
      {"negative in", std::nullopt, 8, {{"inSeconds", -3}}, 0, 8},
      {"out only", 2, std::nullopt, {{"outSeconds", 9.5}}, 2, 9.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.inPoint = c.in;
    s.outPoint = c.out;
    load(s);
    EXPECT_EQ(run("set_in_out", c.input),
              (QJsonObject{{"ok", true}, {"inPoint", c.inPoint}, {"outPoint", c.outPoint}}));
    EXPECT_EQ(undoSteps(), 1);
  }
}

TEST_F(EditToolTest, InOutClearAndRefusal) {
  ProjectState s;
  s.inPoint = 1;
  s.outPoint = 4;
  load(s);
  EXPECT_EQ(run("set_in_out", {{"clear", false}}),
            err("Provide inSeconds and/or outSeconds, or clear=true"));
  EXPECT_EQ(run("set_in_out", {{"clear", true}, {"inSeconds", 3}}),
            (QJsonObject{{"ok", true}, {"cleared", true}}));
  EXPECT_FALSE(doc().inPoint);
  EXPECT_FALSE(doc().outPoint);
  EXPECT_EQ(undoSteps(), 1);
  // Clearing what is already clear changes nothing and records nothing.
  run("set_in_out", {{"clear", true}});
  EXPECT_EQ(undoSteps(), 1);
}

}  // namespace
