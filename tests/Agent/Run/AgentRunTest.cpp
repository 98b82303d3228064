// Whole runs, prompt to final reply, against scripted model replies: the
// step loop, tool calls, the watchdog, stops, the budget and the run's end.

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Run/BridgeAgentPort.h"
#include "Agent/Run/RunGates.h"
#include "Agent/Run/ToolWatchdog.h"
#include "Agent/Session/HistoryCompaction.h"
#include "Agent/Skills/SkillLibrary.h"
#include "Agent/Tools/AgentTools.h"

#include "RunFixture.h"

namespace {

using namespace ModelScript;

class AgentRunTest : public RunFixture {};

TEST_F(AgentRunTest, WholeRunEditsTheDocumentOneUndoStepPerToolEdit) {
  setClips({testClip(0, 10)});
  const QList<VideoClip> before = store.state().clips;
  const qsizetype undoBefore = store.undoStack().size();
  script({reply({text("Cutting at 3 s and 7 s."), toolUse("t1", "split_clip", {{"atSeconds", 3}}),
                 toolUse("t2", "split_clip", {{"atSeconds", 7}})}),
          reply({text("Done. Want me to tighten the middle or the end?")})});
  run("cut this into three");

  ASSERT_EQ(store.state().clips.size(), 3);
  EXPECT_DOUBLE_EQ(store.state().clips[1].timelineStart, 3);
  EXPECT_DOUBLE_EQ(store.state().clips[2].timelineStart, 7);
  EXPECT_EQ(store.undoStack().size(), undoBefore + 2);
  store.undo();
  store.undo();
  EXPECT_EQ(store.state().clips, before);

  // The second step answered both calls, in call order, in one user message.
  const QJsonArray second = messagesOfStep(1);
  const QJsonArray results = second.last()["content"].toArray();
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0]["tool_use_id"], "t1");
  EXPECT_EQ(results[1]["tool_use_id"], "t2");
  EXPECT_EQ(results[0]["content"], R"({"ok":true})");

  ASSERT_EQ(session->entries().size(), 3);
  EXPECT_EQ(session->entries()[1].text, "Cutting at 3 s and 7 s.");
  EXPECT_EQ(session->entries()[1].toolChips.size(), 2);
  EXPECT_TRUE(session->entries()[1].workedSeconds.has_value());
  EXPECT_FALSE(session->entries()[2].workedSeconds.has_value());
  EXPECT_EQ(session->quickReplies(), (QStringList{"Tighten the middle", "The end"}));
  EXPECT_FALSE(session->isRunning());
  EXPECT_EQ(reportedOutcome(), "finished");
  // Every step went to the model with the run's fixed parameters.
  EXPECT_EQ(steps()[0]["model"], "claude-sonnet-5");
  EXPECT_EQ(steps()[0]["tools"].toArray().size(), ToolCatalogue::agentDefinitions().size());
}

TEST_F(AgentRunTest, SetUpWrapsTheSelectionForTheModelOnly) {
  struct Case {
    const char* name;
    std::optional<QString> context;
    QString wire;
  } cases[] = {
      {"selection", QString("clip 2 at 4.0s"), "<selection>clip 2 at 4.0s</selection>\ntrim it"},
      {"empty selection", QString(""), "<selection></selection>\ntrim it"},
      {"no selection", std::nullopt, "trim it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->clear();
    backend.requests().clear();
    const qsizetype before = steps().size();
    script({reply({text("ok")})});
    run("  trim it \n", c.context, QString("Clip 2"));
    const QJsonArray messages = steps()[before]["messages"].toArray();
    EXPECT_EQ(messages.last()["content"][0]["text"], c.wire);
    EXPECT_EQ(session->entries()[0].text, "trim it");
    EXPECT_EQ(session->entries()[0].contextLabel, QString("Clip 2"));
  }
}

TEST_F(AgentRunTest, BlankPromptStartsNothing) {
  run(" \n\t ");
  EXPECT_TRUE(session->entries().isEmpty());
  EXPECT_TRUE(steps().isEmpty());
}

TEST_F(AgentRunTest, SkillBlockFollowsThePlanPhase) {
  EditPlan approved;
  approved.markdown = "1. cut";
  approved.status = EditPlan::Status::approved;
  struct Case {
    const char* name;
    QString prompt;
    std::optional<EditPlan> plan;
    bool planBlock;
  } cases[] = {
      {"mechanical brief", "split at 3 seconds", std::nullopt, false},
      {"creative brief, no plan", "make it cinematic", std::nullopt, true},
      {"creative brief, approved plan", "make it cinematic", approved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s = store.state();
    s.plan = c.plan;
    store.load(s);
    const qsizetype before = steps().size();
    script({reply({text("ok")})});
    run(c.prompt);
    const QString system = steps()[before]["system"][0]["text"].toString();
    const QString block =
        c.planBlock ? SkillLibrary::planBlock(c.prompt) : SkillLibrary::leanBlock();
    EXPECT_EQ(system, AgentTools::systemPrompt() + block);
  }
}

TEST_F(AgentRunTest, EmptyAndCutOffRepliesGetTheirCorrectiveTurn) {
  struct Case {
    const char* name;
    QString stopReason;
    QString turn;
  } cases[] = {
      {"empty end of turn", "end_turn", RunGates::kEmptyTurn},
      {"empty at the output limit", "max_tokens", RunGates::kOutputLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->clear();
    script({reply({}, c.stopReason), reply({text("All set.")})});
    run("tidy up");
    EXPECT_EQ(systemTurns(), QStringList{c.turn});
    // No empty bubble: the prompt, then the reply.
    ASSERT_EQ(session->entries().size(), 2);
    EXPECT_EQ(session->entries()[1].text, "All set.");
    // The silent reply stays in the history as the ellipsis.
    const QJsonArray wire = session->apiMessages();
    EXPECT_EQ(wire[1]["content"],
              (QJsonArray{QJsonObject{{"type", "text"}, {"text", QStringLiteral("\u2026")}}}));
  }
}

TEST_F(AgentRunTest, ToolOnlyStepsShareOneBubbleAndWorkedTimeLandsThere) {
  script({reply({toolUse("a", "list_files")}), reply({toolUse("b", "list_fonts")}),
          reply({toolUse("c", "list_luts")}), reply({text("Here is what I found.")})});
  run("what do I have");
  const QList<AgentChatEntry>& e = session->entries();
  ASSERT_EQ(e.size(), 3);
  EXPECT_EQ(e[1].toolChips.size(), 3);
  EXPECT_TRUE(e[1].text.isEmpty());
  EXPECT_TRUE(e[1].workedSeconds.has_value());
  EXPECT_EQ(e[2].text, "Here is what I found.");
  EXPECT_FALSE(e[2].workedSeconds.has_value());
}

TEST_F(AgentRunTest, ReadOnlyCallsRunSideBySideWithResultsInCallOrder) {
  script({reply({toolUse("slow", "get_transcript", {{"ms", 150}, {"tag", "first"}}),
                 toolUse("fast", "get_transcript", {{"ms", 10}, {"tag", "second"}})}),
          reply({text("ok")})});
  run("read the transcripts");
  EXPECT_EQ(log, (QStringList{"start:get_transcript", "start:get_transcript", "end:get_transcript",
                              "end:get_transcript"}));
  EXPECT_EQ(limits,
            (QList<std::pair<QString, bool>>{{"get_transcript", true}, {"get_transcript", true}}));
  const QList<QJsonObject> results = toolResults();
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0]["tool_use_id"], "slow");
  EXPECT_EQ(results[0]["content"], R"({"tag":"first"})");
  EXPECT_EQ(results[1]["content"], R"({"tag":"second"})");
}

TEST_F(AgentRunTest, MixedOrCutOffStepsRunOneAfterAnother) {
  struct Case {
    const char* name;
    QList<QJsonObject> calls;
    QStringList log;
    QStringList secondResultStart;
  } cases[] = {
      {"read-only call with an edit",
       {toolUse("r", "get_transcript", {{"ms", 30}, {"tag", "x"}}),
        toolUse("e", "rename_clip", {{"index", 0}})},
       {"start:get_transcript", "end:get_transcript", "start:rename_clip", "end:rename_clip"},
       {"{\"ok\":true}"}},
      {"read-only pair with a cut-off call",
       {toolUse("r", "get_transcript", {{"ms", 30}, {"tag", "x"}}),
        cutToolUse("cut", "get_transcript")},
       {"start:get_transcript", "end:get_transcript"},
       {"This tool call's input was cut off by the output limit and was NOT executed."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setClips({testClip(0, 10)});
    session->clear();
    log.clear();
    limits.clear();
    script({reply(c.calls), reply({text("ok")})});
    run("go");
    EXPECT_EQ(log, c.log);
    for (const auto& limit : limits) EXPECT_FALSE(limit.second);
    const QList<QJsonObject> results = toolResults();
    ASSERT_EQ(results.size(), 2);
    EXPECT_TRUE(results[1]["content"].toString().startsWith(c.secondResultStart[0]))
        << results[1]["content"].toString().toStdString();
  }
  // A read-only call alone gets the long limit of its name.
  limits.clear();
  script({reply({toolUse("r", "get_transcript", {{"ms", 1}})}), reply({text("ok")})});
  run("one transcript");
  EXPECT_EQ(limits, (QList<std::pair<QString, bool>>{{"get_transcript", false}}));
  EXPECT_EQ(ToolCallRules::sequentialSeconds("get_transcript"), 600);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("index_footage"), 600);
  // A long cut's export outlasts the ordinary limit; the agent is not told
  // it failed while it still runs.
  EXPECT_EQ(ToolCallRules::sequentialSeconds("export_video"), 600);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("inspect_export"), 600);
  EXPECT_EQ(ToolCallRules::sequentialSeconds("split_clip"), 150);
}

TEST_F(AgentRunTest, StopDuringAStepSkipsTheRemainingCallsAndChangesNothing) {
  setClips({testClip(0, 10)});
  const QList<VideoClip> before = store.state().clips;
  script({reply({toolUse("1", "list_files"),
                 toolUse("2", "slow_split", {{"ms", 600}, {"atSeconds", 5}, {"stop", true}}),
                 toolUse("3", "split_clip", {{"atSeconds", 2}}),
                 toolUse("4", "split_clip", {{"atSeconds", 8}})})});
  run("split it up");

  const QList<QJsonObject> results = toolResults();
  ASSERT_EQ(results.size(), 4);
  EXPECT_EQ(results[0]["content"], R"({"ok":true})");
  EXPECT_TRUE(results[1]["content"].toString().contains(
      "The user stopped the run while slow_split was in flight. It was cancelled and did not "
      "happen"));
  for (int i : {2, 3}) {
    EXPECT_EQ(results[i]["content"], "The user stopped the run before this action executed.");
    EXPECT_EQ(results[i]["is_error"], true);
  }
  EXPECT_FALSE(log.contains("start:split_clip"));
  EXPECT_EQ(session->entries().last().text, "stopped");
  EXPECT_TRUE(session->entries().last().isNotice);
  EXPECT_TRUE(session->quickReplies().isEmpty());
  EXPECT_EQ(reportedOutcome(), "stopped");
  // The abandoned call finishes later and leaves the document alone.
  ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains("end:slow_split"); }));
  EXPECT_EQ(store.state().clips, before);
}

TEST_F(AgentRunTest, WatchdogAbandonsAToolThatOutlivesItsLimit) {
  setClips({testClip(0, 10)});
  const ProjectState before = store.state();
  const qsizetype undoBefore = store.undoStack().size();
  const qint64 revisionBefore = store.revision();
  options.toolSeconds = [](const QString&, bool) { return 1.0; };
  script({reply({toolUse("t", "slow_split", {{"ms", 1600}, {"atSeconds", 5}})}),
          reply({text("It timed out; nothing changed.")})});
  run("split at 5");

  const QList<QJsonObject> results = toolResults();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0]["content"].toString(),
            QJsonDocument(ToolWatchdog::timeoutResult("slow_split", 1).json.toObject())
                .toJson(QJsonDocument::Compact));
  EXPECT_TRUE(results[0]["content"].toString().contains(
      "slow_split took longer than 1s and was abandoned. It was cancelled and did not happen. "
      "The app may be under heavy load."));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return log.contains("end:slow_split"); }));
  EXPECT_EQ(store.state(), before);
  EXPECT_EQ(store.undoStack().size(), undoBefore);
  EXPECT_EQ(store.revision(), revisionBefore);
}

TEST_F(AgentRunTest, PlanApprovalAndTheGateRefuseWithoutRunning) {
  setClips({testClip(0, 10)});
  script({reply({toolUse("a", "approve_plan"), toolUse("b", "split_clip", {{"atSeconds", 5}}),
                 toolUse("c", "list_files")}),
          reply({text("Plan first.")})});
  ProjectState s = store.state();
  s.plan = EditPlan{};  // a draft nobody approved
  store.load(s);
  run("make it more cinematic");  // a creative brief: the plan gate applies
  const QList<QJsonObject> results = toolResults();
  ASSERT_EQ(results.size(), 3);
  const QJsonObject approval =
      QJsonDocument::fromJson(results[0]["content"].toString().toUtf8()).object();
  EXPECT_EQ(approval["cause"], "plan_not_approved");
  EXPECT_TRUE(approval["error"].toString().startsWith("Only the user can approve the plan"));
  const QJsonObject gated =
      QJsonDocument::fromJson(results[1]["content"].toString().toUtf8()).object();
  EXPECT_EQ(gated["cause"], "plan_not_approved");
  EXPECT_EQ(log, (QStringList{"start:list_files", "end:list_files"}));
  EXPECT_EQ(store.state().clips.size(), 1);
}

TEST_F(AgentRunTest, PaidToolFailingTwiceIsRefusedForTheRestOfTheRun) {
  script({reply({toolUse("1", "generate_music")}), reply({toolUse("2", "generate_music")}),
          reply({toolUse("3", "generate_music")}), reply({text("No music today.")})});
  run("add a music bed");
  EXPECT_EQ(log.count("start:generate_music"), 2);
  const QList<QJsonObject> results = toolResults();
  ASSERT_EQ(results.size(), 3);
  const QJsonObject third =
      QJsonDocument::fromJson(results[2]["content"].toString().toUtf8()).object();
  EXPECT_EQ(third["cause"], "repeated_failure");
  // A new run starts with a clean slate.
  script({reply({toolUse("4", "generate_music")}), reply({text("Still down.")})});
  run("try the music again");
  EXPECT_EQ(log.count("start:generate_music"), 3);
}

TEST_F(AgentRunTest, StepsThatFailedOrWereRefusedAreMarkedBesideTheirChips) {
  // The plan gate refuses the cut; the listing runs.
  setClips({testClip(0, 10)});
  ProjectState s = store.state();
  s.plan = EditPlan{};
  store.load(s);
  script({reply({toolUse("a", "split_clip", {{"atSeconds", 3}}), toolUse("b", "list_files")}),
          reply({text("Plan first.")})});
  run("make it more cinematic");
  ASSERT_EQ(session->entries().size(), 3);
  const AgentChatEntry gated = session->entries()[1];
  EXPECT_EQ(gated.toolChips, (QStringList{"Cutting at 3.0s", "Browsing the drives"}));
  EXPECT_EQ(gated.chipFailures.value(0), "refused");
  EXPECT_EQ(gated.chipFailures.value(1), "");

  // Two paid calls fail (with their progress lines) and the guard refuses
  // the third; the three tool-only steps share one bubble.
  script({reply({toolUse("1", "generate_music", {{"prompt", "Warm lo-fi"}})}),
          reply({toolUse("2", "generate_music", {{"prompt", "Warm lo-fi"}})}),
          reply({toolUse("3", "generate_music", {{"prompt", "Warm lo-fi"}})}),
          reply({text("No music today.")})});
  run("add a music bed");
  const QList<AgentChatEntry>& e = session->entries();
  ASSERT_EQ(e.size(), 6);
  const QString music = QStringLiteral("Composing \u201cWarm lo-fi\u201d");
  const QString progress = QStringLiteral("Composing 42s of music");
  EXPECT_EQ(e[4].toolChips, (QStringList{music, progress, music, progress, music}));
  EXPECT_EQ(e[4].chipFailures, (QStringList{"failed", "failed", "failed", "failed", "refused"}));
  EXPECT_TRUE(e[1].chipFailures.value(1).isEmpty()) << "the older bubble is left alone";
}

TEST_F(AgentRunTest, ModelErrorShowsItsTextAndEndsTheRunAsError) {
  backend.enqueue(
      kRoute,
      Reply::json(400, QJsonObject{{"error", "bad request"}}).withHeader("x-qor-run", "run-1"));
  run("hello");
  ASSERT_FALSE(session->entries().isEmpty());
  EXPECT_TRUE(session->entries().last().isError);
  EXPECT_FALSE(session->entries().last().text.isEmpty());
  EXPECT_FALSE(session->isRunning());
}

TEST_F(AgentRunTest, WorkedTimeStaysWithTheRunThatWorked) {
  // An older reply keeps its worked time when a later run ends before any
  // tool step, however it ends.
  script({reply({toolUse("a", "list_files"), toolUse("b", "list_fonts")}),
          reply({text("Two lists.")})});
  run("what do I have");
  ASSERT_EQ(session->entries().size(), 3);
  AgentChatEntry worked = session->entries()[1];
  ASSERT_TRUE(worked.workedSeconds.has_value());
  worked.workedSeconds = 14.0;
  session->replaceEntry(1, worked);

  backend.enqueue(kRoute, Reply::json(400, QJsonObject{{"error", "bad request"}}));
  run("and now?");
  script({reply({text("Nothing to do.")})});
  run("anything else?");
  const QList<AgentChatEntry>& e = session->entries();
  ASSERT_EQ(e.size(), 8);  // the failed step keeps its empty bubble before the error
  EXPECT_EQ(e[1].workedSeconds, std::optional<double>(14.0));
  for (qsizetype i = 2; i < e.size(); ++i) EXPECT_FALSE(e[i].workedSeconds.has_value()) << i;
}

// The conversation file written at the run's end holds what the end work
// added: the worked time and the compacted wire history, so a relaunch
// reads the trail as "Worked for …" and sends the model the short history.
TEST_F(AgentRunTest, TheSavedConversationHoldsTheRunsWorkedTimeAndCompaction) {
  QJsonArray seeded{
      QJsonObject{{"role", "user"}, {"content", "old prompt"}},
      QJsonObject{{"role", "assistant"}, {"content", QJsonArray{toolUse("old", "get_transcript")}}},
      QJsonObject{{"role", "user"},
                  {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                     {"tool_use_id", "old"},
                                                     {"content", QString(3000, 'x')}}}}}};
  for (int i = 0; i < 5; ++i) {
    seeded.append(QJsonObject{{"role", "assistant"}, {"content", QJsonArray{text("ok")}}});
    seeded.append(QJsonObject{{"role", "user"}, {"content", QString("more %1").arg(i)}});
  }
  seeded.append(QJsonObject{{"role", "assistant"}, {"content", QJsonArray{text("ok")}}});
  session->setApiMessages(seeded);
  script({reply({text("Two lists."), toolUse("a", "list_files"), toolUse("b", "list_fonts")}, {},
                {90000, 0, 0}),
          reply({text("Done. Want me to tighten the middle or the end?")})});
  run("what do I have");
  ASSERT_EQ(session->entries().size(), 3);
  ASSERT_TRUE(session->entries()[1].workedSeconds.has_value());

  ConversationStore::flush();
  const auto saved = ConversationStore::read(session->conversationKey());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->entries.size(), 3);
  EXPECT_EQ(saved->entries[1].workedSeconds, session->entries()[1].workedSeconds);
  EXPECT_FALSE(saved->entries[2].workedSeconds.has_value());
  const QJsonArray wire = QJsonDocument::fromJson(saved->wire).array();
  EXPECT_EQ(wire, session->apiMessages());
  EXPECT_EQ(wire[2]["content"][0]["content"].toString().size(),
            600 + HistoryCompaction::kTrimMarker.size());
}

TEST_F(AgentRunTest, StopAndTheStepTimerEndRunsWhoeverStartedThem) {
  struct Case {
    const char* name;
    bool userStop;  // else the step timer
  } cases[] = {{"user's stop of a run awaited directly", true}, {"step timer", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->clear();
    options.stepLimit = std::chrono::milliseconds(c.userStop ? 60000 : 300);
    backend.enqueue(kRoute, Reply::events(QByteArray()).thenHold());
    session->setRunLoop(AgentRun::loop(options));
    // As the MCP bridge does: a run of its own, outside the queue.
    AgentBridgePort port(*session);
    QStringList progress;
    port.followProgress(session.get(), [&](std::optional<QString> label) {
      if (label) progress.append(*label);
    });
    auto running = port.runAgent("hold on");
    ASSERT_TRUE(port.isRunning());
    EXPECT_FALSE(AgentTestSupport::await(port.runAgent("second brief")));  // one run at a time
    if (c.userStop) {
      ASSERT_TRUE(TestSupport::waitUntil([&] { return !steps().isEmpty(); }));
      session->stop();
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }, 5000));
    EXPECT_EQ(port.entries().last().text, "stopped");
    EXPECT_TRUE(port.entries().last().isNotice);
    EXPECT_EQ(progress.value(0), AgentSession::kFirstLabel);
  }
}

TEST_F(AgentRunTest, ExhaustedBudgetStartsNewRoundsThenEndsAsStopped) {
  QList<Reply> replies;
  for (int i = 0; i < 3 * AgentSession::kMaxSteps; ++i)
    replies.append(reply({toolUse(QString("t%1").arg(i), "list_files")}));
  script(replies);
  run("keep going");

  EXPECT_EQ(steps().size(), 120);
  EXPECT_EQ(systemTurns(), (QStringList{RunGates::kBudgetTurn, RunGates::kBudgetTurn}));
  qint64 reportedSteps = 0;
  EXPECT_EQ(reportedOutcome(&reportedSteps), "stopped");
  EXPECT_EQ(reportedSteps, 120);
  EXPECT_EQ(session->entries().last().text, RunGates::kStepLimitNote);
  EXPECT_TRUE(session->entries().last().isNotice);
  EXPECT_TRUE(session->quickReplies().isEmpty());
}

TEST_F(AgentRunTest, RoundOfCorrectiveTurnsOnlyNeverStartsAnother) {
  QList<Reply> replies;
  for (int i = 0; i < AgentSession::kMaxSteps + 5; ++i) replies.append(reply({}));
  script(replies);
  run("anything");
  EXPECT_EQ(steps().size(), AgentSession::kMaxSteps);
  EXPECT_FALSE(systemTurns().contains(RunGates::kBudgetTurn));
  EXPECT_EQ(reportedOutcome(), "stopped");
  EXPECT_EQ(session->entries().last().text, RunGates::kStepLimitNote);
}

TEST_F(AgentRunTest, CompactionWaitsForTheContextThreshold) {
  const QString longResult(3000, QChar(u'x'));
  struct Case {
    const char* name;
    qint64 context;
    bool trimmed;
  } cases[] = {{"at the threshold", 80000, false}, {"above it", 80001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonArray seeded{QJsonObject{{"role", "user"}, {"content", "old prompt"}},
                      QJsonObject{{"role", "assistant"},
                                  {"content", QJsonArray{toolUse("old", "get_transcript")}}},
                      QJsonObject{{"role", "user"},
                                  {"content", QJsonArray{QJsonObject{{"type", "tool_result"},
                                                                     {"tool_use_id", "old"},
                                                                     {"content", longResult}}}}}};
    for (int i = 0; i < 5; ++i) {
      seeded.append(QJsonObject{{"role", "assistant"}, {"content", QJsonArray{text("ok")}}});
      seeded.append(QJsonObject{{"role", "user"}, {"content", QString("more %1").arg(i)}});
    }
    seeded.append(QJsonObject{{"role", "assistant"}, {"content", QJsonArray{text("ok")}}});
    session->setApiMessages(seeded);
    const qsizetype before = steps().size();
    script({reply({toolUse("n", "list_files")}, {}, {c.context, 0, 0}), reply({text("done")})});
    run("next");
    const QString sent = steps()[before + 1]["messages"][2]["content"][0]["content"].toString();
    EXPECT_EQ(sent.size(), c.trimmed ? 600 + HistoryCompaction::kTrimMarker.size() : 3000);
    // The run's end compacts only above the threshold as well.
    EXPECT_EQ(session->apiMessages()[2]["content"][0]["content"].toString().size(),
              c.trimmed ? 600 + HistoryCompaction::kTrimMarker.size() : 3000);
  }
}

}  // namespace
