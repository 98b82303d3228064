// The session's state rules, the prompt queue, the failure guard through the
// run's tool door, audition stamping, the conversation file, and switching
// projects while a run is going.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Generation/AudioGen.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>

using namespace std::chrono_literals;

namespace {

using Audition = AgentSession::Audition;

// Runs that the test ends: each appends its user entry, then works until the
// test finishes it or it is stopped, which it notes with a notice.
struct ScriptedRuns {
  QList<QString> started;  // prompts, in run order
  QList<qint64> startedAtMs;
  QList<qint64> endedAtMs;
  bool finishCurrent = false;
  QElapsedTimer clock;
  // Work a run does before it ends (tool calls), given the run.
  std::function<QCoro::Task<>(AgentSession&, AgentSession::RunContext)> work;

  ScriptedRuns() { clock.start(); }

  AgentSession::RunLoop loop() {
    return [this](AgentSession& s, AgentSession::RunContext run) -> QCoro::Task<> {
      started.append(run.request.prompt);
      startedAtMs.append(clock.elapsed());
      s.appendEntry(AgentChatEntry::user(run.request.prompt, run.request.contextLabel));
      if (work) co_await work(s, run);
      while (!finishCurrent && !run.cancel->isCancelled()) co_await QCoro::sleepFor(2ms);
      finishCurrent = false;
      s.appendEntry(run.cancel->isCancelled()
                        ? AgentChatEntry::assistant("stopped", true)
                        : AgentChatEntry::assistant("Done: " + run.request.prompt));
      endedAtMs.append(clock.elapsed());
    };
  }
  void finish() { finishCurrent = true; }
};

struct AgentSessionTest : ::testing::Test {
  QTemporaryDir conversations;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  std::unique_ptr<AgentSession> session;
  ScriptedRuns runs;

  void SetUp() override {
    ConversationStore::testing::useFolder(conversations.path());
    session = std::make_unique<AgentSession>(store, playback, exporter);
    session->setRunLoop(runs.loop());
  }
  void TearDown() override {
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }
  bool waitIdle(int ms = 3000) {
    return TestSupport::waitUntil([&] { return !session->isRunning(); }, ms);
  }
  QString key() const { return store.state().documentID.toString(QUuid::WithoutBraces).toUpper(); }
};

TEST_F(AgentSessionTest, LayoutFollowsTheTranscriptAndWritesOnlyOnChange) {
  int layoutWrites = 0;
  QObject::connect(&session->layout(), &ChatLayout::isEmptyChanged, [&] { ++layoutWrites; });
  EXPECT_TRUE(session->layout().isEmpty());
  session->appendEntry(AgentChatEntry::user("one"));
  session->appendEntry(AgentChatEntry::assistant("two"));
  EXPECT_FALSE(session->layout().isEmpty());
  EXPECT_EQ(layoutWrites, 1);
  session->setEntries({});
  EXPECT_TRUE(session->layout().isEmpty());
  EXPECT_EQ(layoutWrites, 2);
}

TEST_F(AgentSessionTest, TraceHoldsDistinctConsecutiveLabelsOfTheRunningRun) {
  session->setCurrentAction(QStringLiteral("Idle label"));  // no run: label only
  EXPECT_EQ(session->currentAction(), "Idle label");
  EXPECT_TRUE(session->traceSteps().isEmpty());
  EXPECT_EQ(session->streamTick(), 0);

  session->submit("trace me");
  ASSERT_TRUE(session->isRunning());
  const int tick = session->streamTick();
  for (const char* label : {"Trimming", "Trimming", "Moving", "Trimming"})
    session->setCurrentAction(QString::fromLatin1(label));
  session->stop();
  EXPECT_EQ(session->currentAction(), AgentSession::kStoppingLabel);
  EXPECT_EQ(session->traceSteps(),
            (QStringList{"Reading the brief", "Trimming", "Moving", "Trimming"}));
  EXPECT_EQ(session->streamTick(), tick + 3);
  ASSERT_TRUE(waitIdle());
  EXPECT_FALSE(session->isStopping());
  EXPECT_FALSE(session->currentAction());
  EXPECT_EQ(session->traceSteps().size(), 4);  // kept after the run
}

TEST_F(AgentSessionTest, PromptDuringARunWaitsAndStartsAfterThePause) {
  session->submit("first");
  session->submit("second", QStringLiteral("selected text"), QStringLiteral("Clip A"));
  ASSERT_EQ(session->queued().size(), 1);
  EXPECT_EQ(session->queued()[0].prompt, "second");
  EXPECT_EQ(session->queued()[0].contextLabel, "Clip A");
  EXPECT_EQ(session->entries().size(), 1);  // only the first prompt's entry

  runs.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 2; }));
  const qint64 pause = runs.startedAtMs[1] - runs.endedAtMs[0];
  EXPECT_GE(pause, 350);
  EXPECT_LT(pause, 3000);  // generous: a loaded machine wakes timers late
  EXPECT_TRUE(session->queued().isEmpty());
  EXPECT_EQ(session->entries().last().text, "second");
  EXPECT_EQ(session->entries().last().contextLabel, "Clip A");
  runs.finish();
  ASSERT_TRUE(waitIdle());
}

TEST_F(AgentSessionTest, PromptDuringThePauseStartsAtOnceAndTheQueueWaits) {
  session->submit("first");
  session->submit("queued");
  runs.finish();
  ASSERT_TRUE(waitIdle());
  session->submit("typed in the pause");  // idle: starts now
  EXPECT_EQ(runs.started, (QList<QString>{"first", "typed in the pause"}));
  TestSupport::pump(500);  // the drain wakes, finds a run, leaves it
  EXPECT_EQ(session->queued().size(), 1);
  runs.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 3; }));
  EXPECT_EQ(runs.started.last(), "queued");
  runs.finish();
  ASSERT_TRUE(waitIdle());
}

TEST_F(AgentSessionTest, PromoteStopsTheRunAndRunsThePromptNext) {
  session->submit("running");
  session->submit("a");
  session->submit("b");
  const QUuid b = session->queued()[1].id;

  // Unknown ids change nothing and stop nothing.
  session->promoteQueued(QUuid::createUuid());
  session->discardQueued(QUuid::createUuid());
  EXPECT_FALSE(session->isStopping());
  EXPECT_EQ(session->queued().size(), 2);

  session->promoteQueued(b);
  EXPECT_EQ(session->queued()[0].prompt, "b");
  EXPECT_TRUE(session->isStopping());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 2; }));
  EXPECT_EQ(runs.started[1], "b");
  EXPECT_EQ(session->entries()[1].text, "stopped");
  runs.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 3; }));
  EXPECT_EQ(runs.started[2], "a");
  runs.finish();
  ASSERT_TRUE(waitIdle());
}

TEST_F(AgentSessionTest, StopAndDiscard) {
  int stopping = 0;
  QObject::connect(session.get(), &AgentSession::isStoppingChanged, [&] { ++stopping; });
  session->stop();  // idle: nothing
  EXPECT_EQ(stopping, 0);
  EXPECT_FALSE(session->currentAction());

  session->submit("run");
  session->submit("dropped");
  session->submit("kept");
  session->discardQueued(session->queued()[0].id);
  session->stop();
  session->stop();
  EXPECT_EQ(stopping, 1);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 2; }));
  EXPECT_EQ(runs.started[1], "kept");  // queued prompts still run after a stop
  runs.finish();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(runs.started.size(), 2);
  session->submit("   \n");  // blank: no run
  EXPECT_FALSE(session->isRunning());
}

TEST_F(AgentSessionTest, CallsAfterAFinalFailureOfAPaidToolAreRefusedWithoutRunning) {
  QList<QJsonObject> results;
  runs.work = [&](AgentSession& s, AgentSession::RunContext run) -> QCoro::Task<> {
    const QString tool = QStringLiteral("generate_music");
    const QJsonObject input{{QStringLiteral("prompt"), QStringLiteral("warm")},
                            {QStringLiteral("lengthSeconds"), 30}};
    for (int i = 0; i < 3; ++i) {
      // Nobody is signed in, so the sound studio has no route: a failure
      // that says it is final, which uses up the tool at once.
      const auto r = co_await s.runTool(run, tool, input);
      results.append(r.json.toObject());
    }
    runs.finish();
  };
  session->submit("score it");
  ASSERT_TRUE(waitIdle());
  ASSERT_EQ(results.size(), 3);
  EXPECT_EQ(results[0]["error"], AudioGen::notConfiguredText());
  EXPECT_EQ(results[0]["cause"], "not_configured");
  EXPECT_EQ(results[0]["retryable"], false);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(results[i]["error"],
              "generate_music already failed 2 times this run, so qor stopped "
              "before spending more of the user's credits on it.");
    EXPECT_EQ(results[i]["cause"], "repeated_failure");
    EXPECT_EQ(results[i]["retryable"], false);
  }

  // The next run starts with no counts.
  results.clear();
  session->submit("again");
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(results[0]["error"], AudioGen::notConfiguredText());
}

TEST_F(AgentSessionTest, StampingAttachesGroupsToTheNewestEligibleReply) {
  const auto assistant = [](const QString& text, bool notice = false, bool error = false) {
    AgentChatEntry e = AgentChatEntry::assistant(text, notice);
    e.isError = error;
    return e;
  };
  struct Case {
    const char* name;
    QList<AgentChatEntry> transcript;
    QList<std::pair<Audition, QString>> pending;
    int targetIndex;  // the entry that gets the ids; -1: a new entry is added
    QString newText;
  };
  const Case cases[] = {
      {"music on the run's reply",
       {AgentChatEntry::user("make a bed"), assistant("Here it is.")},
       {{Audition::music, "m1"}},
       1,
       {}},
      {"voice with no eligible entry adds its line",
       {AgentChatEntry::user("say it"), assistant("stopped", true),
        assistant("failed", false, true), assistant("")},
       {{Audition::voice, "v1"}},
       -1,
       "Have a listen and tell me what you think."},
      {"an earlier run's reply takes it",
       {assistant("Earlier reply."), AgentChatEntry::user("again"), assistant("note", true)},
       {{Audition::video, "x1"}},
       0,
       {}},
      {"a run's two voice lines both land on its reply",
       {AgentChatEntry::user("narrate and fix"), assistant("Both are in.")},
       {{Audition::voice, "v1"}, {Audition::voice, "v2"}},
       1,
       {}},
      {"music and reference search land on one reply",
       {assistant("Both here.")},
       {{Audition::music, "m2"}, {Audition::referenceSearch, "r1"}},
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->setEntries(c.transcript);
    for (const auto& [kind, id] : c.pending) session->setPending(kind, id);
    const int tick = session->streamTick();
    session->stampPendingAudition();
    for (const auto& [kind, id] : c.pending) EXPECT_FALSE(session->pending(kind));
    const qsizetype expectedSize = c.transcript.size() + (c.targetIndex < 0 ? 1 : 0);
    ASSERT_EQ(session->entries().size(), expectedSize);
    const AgentChatEntry& target =
        session->entries()[c.targetIndex < 0 ? expectedSize - 1 : c.targetIndex];
    if (c.targetIndex < 0) {
      EXPECT_EQ(target.text, c.newText);
    }
    QStringList voices;  // every voice group lands, in the order announced
    for (const auto& [kind, id] : c.pending) {
      if (kind == Audition::voice) {
        voices.append(id);
        continue;
      }
      const std::optional<QString> got = kind == Audition::music   ? target.takeGroupID
                                         : kind == Audition::video ? target.videoGroupID
                                                                   : target.referenceSearchID;
      EXPECT_EQ(got, id);
    }
    EXPECT_EQ(target.voiceGroupIDs, voices);
    EXPECT_EQ(session->streamTick(), tick + 1);
    TestSupport::pump(450);
    EXPECT_EQ(session->streamTick(), tick + 2);  // the delayed tick
  }

  // A caption group already shown is not attached twice; with no group
  // anywhere nothing ticks.
  AgentChatEntry shown = AgentChatEntry::assistant("Captions here.");
  shown.captionGroupID = "c1";
  session->setEntries({shown, AgentChatEntry::assistant("Later reply.")});
  session->setPending(Audition::caption, "c1");
  session->stampPendingAudition();
  EXPECT_FALSE(session->entries()[1].captionGroupID);
  EXPECT_FALSE(session->pending(Audition::caption));

  session->setEntries({AgentChatEntry::assistant("Plain.")});
  const int tick = session->streamTick();
  session->stampPendingAudition();
  EXPECT_EQ(session->streamTick(), tick);
}

TEST_F(AgentSessionTest, ConversationIsSavedAtRunEndAndRestoredWithFreshIds) {
  session->submit("trim the intro", std::nullopt, QStringLiteral("Clip A"));
  session->setApiMessages(QJsonArray{QJsonObject{{"role", "user"}, {"content", "trim the intro"}}});
  session->setPending(Audition::music, "m1");
  runs.finish();
  ASSERT_TRUE(waitIdle());
  session->stampPendingAudition();
  ASSERT_EQ(session->entries()[1].takeGroupID, "m1");
  ConversationStore::flush();
  ASSERT_TRUE(ConversationStore::read(key()));

  AgentSession reopened(store, playback, exporter);
  reopened.restoreConversation();
  ASSERT_EQ(reopened.entries().size(), 2);
  EXPECT_EQ(reopened.entries()[0].text, "trim the intro");
  EXPECT_EQ(reopened.entries()[0].contextLabel, "Clip A");
  EXPECT_NE(reopened.entries()[0].id, session->entries()[0].id);
  EXPECT_FALSE(reopened.entries()[1].takeGroupID);
  EXPECT_EQ(reopened.apiMessages(), session->apiMessages());
  EXPECT_FALSE(reopened.layout().isEmpty());

  // Quick replies follow the last entry: a plain reply offers them, a notice not.
  struct Case {
    const char* name;
    AgentChatEntry last;
    QStringList replies;
  };
  const Case cases[] = {
      {"plain reply",
       AgentChatEntry::assistant("Cut it. Should I keep going?"),
       {"Yes, go ahead", "Not now"}},
      {"stopped notice", AgentChatEntry::assistant("Should I keep going?", true), {}},
      {"user entry", AgentChatEntry::user("Should I keep going?"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->setEntries({AgentChatEntry::user("hi"), c.last});
    session->persistConversation();
    ConversationStore::flush();
    reopened.restoreConversation();
    EXPECT_EQ(reopened.quickReplies(), c.replies);
  }

  // An empty transcript removes the file; a restore then changes nothing.
  session->setEntries({});
  session->persistConversation();
  EXPECT_FALSE(QFile::exists(ConversationStore::url(key())));
  reopened.restoreConversation();
  EXPECT_EQ(reopened.entries().size(), 2);
}

TEST_F(AgentSessionTest, ClearRemovesTheFileButLeavesTheRunAndQueue) {
  session->setEntries({AgentChatEntry::user("old")});
  session->persistConversation();
  session->submit("running");
  session->submit("waiting");
  session->clear();
  ConversationStore::flush();
  EXPECT_TRUE(session->entries().isEmpty());
  EXPECT_FALSE(QFile::exists(ConversationStore::url(key())));
  EXPECT_TRUE(session->isRunning());
  EXPECT_EQ(session->queued().size(), 1);
  // Restoring while a run is going changes nothing.
  ConversationStore::save(
      {{{"user", "other", {}, {}, false, false, {}}}, {}, QDateTime::currentDateTimeUtc()}, key());
  ConversationStore::flush();
  session->restoreConversation();
  EXPECT_TRUE(session->entries().isEmpty());
  runs.finish();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return runs.started.size() == 2; }));
  runs.finish();
  ASSERT_TRUE(waitIdle());
}

// What the conversation of the project left behind (its reply pills, the
// take groups waiting for a reply) goes with it: the next project shows only
// what its own saved conversation gives.
TEST_F(AgentSessionTest, AnotherDocumentDropsTheRepliesAndPendingGroupsOfTheLastOne) {
  QObject::connect(&store, &ProjectStore::loadCountChanged, session.get(),
                   [this] { session->switchDocument(); });
  struct Case {
    const char* name;
    std::optional<QString> savedLast;  // the last reply of B's saved conversation
    QStringList replies;               // what B then offers
  } cases[] = {
      {"a fresh project", std::nullopt, {}},
      {"a project whose chat ended on a statement", QStringLiteral("All set."), {}},
      {"a project whose chat ended on its own question",
       QStringLiteral("Want me to tighten the middle or the end?"),
       {"Tighten the middle", "The end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->appendEntry(AgentChatEntry::assistant("Should I add music?"));
    session->setQuickReplies({"Yes", "No"});
    session->setPending(Audition::music, QStringLiteral("MUSIC-OF-A"));
    session->setPending(Audition::voice, QStringLiteral("VOICE-OF-A"));
    ProjectState b;
    if (c.savedLast) {
      ConversationStore::save({{{"assistant", *c.savedLast, {}, {}, false, false, {}}},
                               {},
                               QDateTime::currentDateTimeUtc()},
                              b.documentID.toString(QUuid::WithoutBraces).toUpper());
      ConversationStore::flush();
    }
    store.load(b);
    EXPECT_EQ(session->quickReplies(), c.replies);
    EXPECT_FALSE(session->pending(Audition::music));
    EXPECT_TRUE(session->pendingAll(Audition::voice).isEmpty());
    EXPECT_EQ(session->entries().size(), c.savedLast ? 1 : 0);
  }
}

TEST_F(AgentSessionTest, OpeningAnotherProjectDuringARunStopsItAndKeepsItsReplies) {
  // Project B has a saved conversation of its own.
  ProjectState b;
  b.name = QStringLiteral("B");
  const QString keyB = b.documentID.toString(QUuid::WithoutBraces).toUpper();
  ConversationStore::save(
      {{{"assistant", "B's chat", {}, {}, false, false, {}}}, {}, QDateTime::currentDateTimeUtc()},
      keyB);
  ConversationStore::flush();
  const QString keyA = key();
  QObject::connect(&store, &ProjectStore::loadCountChanged, session.get(),
                   [this] { session->switchDocument(); });

  std::optional<QJsonObject> afterSwitch;
  runs.work = [&](AgentSession& s, AgentSession::RunContext run) -> QCoro::Task<> {
    while (!run.cancel->isCancelled()) co_await QCoro::sleepFor(2ms);
    const QString tool = QStringLiteral("trim_clip");
    const auto r = co_await s.runTool(run, tool, QJsonObject());
    afterSwitch = r.json.toObject();
  };
  session->submit("edit project A");
  const qint64 revision = store.revision();
  store.load(b);  // the user opens B while the run is going
  EXPECT_TRUE(session->isStopping());
  ASSERT_TRUE(waitIdle());

  ASSERT_TRUE(afterSwitch);
  EXPECT_EQ((*afterSwitch)["cause"], "project_switched");
  EXPECT_EQ(store.revision(), revision + 1);  // only the load itself
  // The run's entries went to A's conversation; B's is shown.
  ConversationStore::flush();
  const auto savedA = ConversationStore::read(keyA);
  ASSERT_TRUE(savedA);
  EXPECT_EQ(savedA->entries.size(), 2);
  EXPECT_EQ(savedA->entries.last().text, "stopped");
  ASSERT_EQ(session->entries().size(), 1);
  EXPECT_EQ(session->entries()[0].text, "B's chat");
  EXPECT_EQ(session->conversationKey(), keyB);
  EXPECT_EQ(ConversationStore::read(keyB)->entries.size(), 1);
}

}  // namespace
