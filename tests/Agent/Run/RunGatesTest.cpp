// The end-of-turn gates in whole runs: what a run did to the project decides
// whether the model gets one more, corrective, turn.

#include "Agent/Run/RunGates.h"
#include "Engine/Edit/TimelineLint.h"

#include "RunFixture.h"

namespace {

using namespace ModelScript;

class RunGatesTest : public RunFixture {};

TEST_F(RunGatesTest, CheckerTurnOnlyForProblemsTheRunIntroduced) {
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    QJsonObject edit;  // the one tool call of the run
    int checkerTurns;
  } cases[] = {
      // The move opens a gap on track 0; it is still there at the second end
      // of turn, and the limit of two turns lets the third end finish.
      {"new gap",
       {testClip(0, 5, "a"), testClip(5, 5, "b")},
       toolUse("m", "move_clip", {{"index", 1}, {"toStart", 6}}),
       2},
      {"gap from before the run",
       {testClip(0, 5, "a"), testClip(6, 5, "b")},
       toolUse("r", "rename_clip", {{"index", 0}}),
       0},
      {"nothing changed, gap from before",
       {testClip(0, 5, "a"), testClip(6, 5, "b")},
       toolUse("l", "list_files"),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setClips(c.clips);
    session->clear();
    const qsizetype before = steps().size();
    QList<Reply> replies{reply({c.edit}), reply({text("done")})};
    for (int i = 0; i < c.checkerTurns; ++i) replies.append(reply({text("checked")}));
    script(replies);
    run("tighten it");
    QStringList checker;
    for (const QString& turn : systemTurns())
      if (turn.startsWith("[system] verify_timeline found structural problems")) checker << turn;
    EXPECT_EQ(checker.size(), c.checkerTurns);
    EXPECT_EQ(steps().size() - before, 2 + c.checkerTurns);
    if (!checker.isEmpty()) {
      // Every current violation is listed, as compact JSON.
      const QJsonObject report = TimelineLint::report(store.state());
      const QString listed =
          QJsonDocument(report["violations"].toArray()).toJson(QJsonDocument::Compact);
      EXPECT_TRUE(checker[0].contains(listed));
      EXPECT_TRUE(checker[0].contains("v1Gap"));
    }
  }
}

TEST_F(RunGatesTest, DurationTurnWhenTheRunCutMoreThanFortyPercent) {
  struct Case {
    const char* name;
    double start;
    double cutTo;
    bool turn;
  } cases[] = {
      {"100 s cut to 59.9 s", 100, 59.9, true},
      {"100 s cut to 60.5 s", 100, 60.5, false},
      {"5 s cut to 1 s", 5, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setClips({testClip(0, c.start)});
    session->clear();
    const qsizetype before = steps().size();
    // The model ends its turn twice on the short timeline: one duration turn at most.
    script({reply({toolUse("t", "trim_timeline", {{"toSeconds", c.cutTo}})}),
            reply({text("Shorter now.")})});
    if (c.turn) script({reply({text("It was asked for.")})});
    run("make it shorter");
    QStringList turns = systemTurns();
    EXPECT_EQ(turns.size(), c.turn ? 1 : 0);
    if (c.turn) {
      EXPECT_EQ(turns[0], RunGates::durationTurn(100, 59.9).value());
    }
    EXPECT_EQ(steps().size() - before, c.turn ? 3 : 2);
  }
  EXPECT_TRUE(RunGates::durationTurn(100, 59.9)->contains("from 100.0s to 59.9s"));
}

TEST_F(RunGatesTest, MotionTurnOnceForAClipNeverLookedAt) {
  struct Case {
    const char* name;
    QList<QJsonObject> calls;
    bool turn;
  } cases[] = {
      {"created, never inspected", {toolUse("c", "create_motion_clip")}, true},
      {"created then inspected",
       {toolUse("c", "create_motion_clip"), toolUse("i", "inspect_motion")},
       false},
      {"inspected then created",
       {toolUse("i", "inspect_motion"), toolUse("c", "create_motion_clip")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->clear();
    const qsizetype before = steps().size();
    script({reply(c.calls), reply({text("Title is in.")})});
    if (c.turn) script({reply({text("Still fine.")})});
    run("add a title");
    EXPECT_EQ(systemTurns(), c.turn ? QStringList{RunGates::kMotionTurn} : QStringList{});
    EXPECT_EQ(steps().size() - before, c.turn ? 3 : 2);
    EXPECT_EQ(reportedOutcome(), "finished");
  }
}

TEST(RunGatesLooks, CaptureFrameLooksAtAMotionClipItCovers) {
  ProjectState state;
  MotionClip clip;
  clip.timelineStart = 10;
  clip.spec.durationSeconds = 0.1;  // counts as 0.2 s
  state.motions = {clip};
  struct Case {
    const char* name;
    QJsonObject input;
    bool looks;
  } cases[] = {
      {"at the start", {{"atSeconds", 10}}, true},
      {"inside the minimum length", {{"atSeconds", 10.15}}, true},
      {"at the end", {{"atSeconds", 10.2}}, false},
      {"before", {{"atSeconds", 9.99}}, false},
      {"time as text", {{"atSeconds", "10"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToolCallRules::looksAtMotion(c.input, state), c.looks);
  }
}

}  // namespace
