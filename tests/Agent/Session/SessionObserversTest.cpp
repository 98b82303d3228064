// What the session does with the process's notifications, and its stopped
// notice.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/NotificationHub.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>

using namespace std::chrono_literals;

namespace {

struct SessionObserversTest : ::testing::Test {
  QTemporaryDir conversations;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  std::unique_ptr<AgentSession> session;
  bool finishRun = false;

  void SetUp() override {
    ConversationStore::testing::useFolder(conversations.path());
    session = std::make_unique<AgentSession>(store, playback, exporter);
    // A run that works until the test lets it finish.
    session->setRunLoop([this](AgentSession&, AgentSession::RunContext run) -> QCoro::Task<> {
      while (!finishRun && !run.cancel->isCancelled()) co_await QCoro::sleepFor(2ms);
    });
  }
  void TearDown() override {
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }
  void post(const char* name, const QVariant& payload) {
    NotificationHub::shared().post(QString::fromLatin1(name), payload);
  }
  void startRun() {
    finishRun = false;
    session->submit("work");
    ASSERT_TRUE(session->isRunning());
  }
  void endRun() {
    finishRun = true;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !session->isRunning(); }));
  }
  QString key() const { return store.state().documentID.toString(QUuid::WithoutBraces).toUpper(); }
  static QVariantMap edit(const QString& client, const QString& name = "split_clip") {
    return {{"client", client}, {"name", name}, {"input", QVariantMap{}}};
  }
};

TEST_F(SessionObserversTest, ProgressLabelsOnlyDuringARun) {
  post("qor.agentProgress", QString("Transcribing"));
  EXPECT_FALSE(session->currentAction().has_value());
  EXPECT_TRUE(session->entries().isEmpty());

  startRun();
  post("qor.agentProgress", QString("Transcribing"));  // no eligible bubble yet
  EXPECT_EQ(session->currentAction(), QString("Transcribing"));
  EXPECT_TRUE(session->traceSteps().contains("Transcribing"));
  session->appendEntry(AgentChatEntry::assistant("On it."));
  session->appendEntry(AgentChatEntry::assistant("note", true));
  post("qor.agentProgress", QString("Indexing footage"));
  EXPECT_EQ(session->entries()[0].toolChips, QStringList{"Indexing footage"});
  EXPECT_TRUE(session->entries()[1].toolChips.isEmpty());
  endRun();
}

TEST_F(SessionObserversTest, OutsideEditsGroupByClientAndSaveOnceAfterTheBurst) {
  for (int i = 0; i < 61; ++i) post("qor.bridgeEdit", edit("claude"));
  ASSERT_EQ(session->entries().size(), 2);
  EXPECT_EQ(session->entries()[0].text, "Edited from claude");
  EXPECT_EQ(session->entries()[0].toolChips.size(), 60);
  EXPECT_EQ(session->entries()[1].toolChips.size(), 1);
  post("qor.bridgeEdit", edit("cursor"));
  EXPECT_EQ(session->entries().size(), 3);
  post("qor.bridgeEdit", QVariantMap{{"name", "split_clip"}});  // no client: ignored
  EXPECT_EQ(session->entries().size(), 3);

  // Saved once, 1.5 s after the last edit of the burst.
  ConversationStore::flush();
  EXPECT_FALSE(ConversationStore::read(key()).has_value());
  TestSupport::pump(1000);
  ConversationStore::flush();
  EXPECT_FALSE(ConversationStore::read(key()).has_value());
  ASSERT_TRUE(TestSupport::waitUntil(
      [&] {
        ConversationStore::flush();
        return ConversationStore::read(key()).has_value();
      },
      3000));
  EXPECT_EQ(ConversationStore::read(key())->entries.size(), 3);
}

TEST_F(SessionObserversTest, OutsideEditDuringARunChangesNothing) {
  startRun();
  const QList<AgentChatEntry> before = session->entries();
  post("qor.bridgeEdit", edit("claude"));
  EXPECT_EQ(session->entries(), before);
  endRun();
}

TEST_F(SessionObserversTest, NoticesForWhispersAndVoiceLearning) {
  struct Case {
    const char* name;
    const char* notification;
    QVariant payload;
    std::optional<QString> notice;
  } cases[] = {
      {"whisper", "qor.agentWhisper", QString("Indexing 3 clips"), QString("Indexing 3 clips")},
      {"empty whisper", "qor.agentWhisper", QString(""), std::nullopt},
      {"learned", "qor.voiceLearned", QString("learned"),
       QString("qor learned your voice \u2014 fixes and narration can speak with it now. Revoke "
               "any time in Settings.")},
      {"no status", "qor.voiceLearned", QVariant(),
       QString("qor learned your voice \u2014 fixes and narration can speak with it now. Revoke "
               "any time in Settings.")},
      {"failure", "qor.voiceLearned", QString("failed: too short"),
       QString("couldn't learn your voice this time (too short)")},
      {"other status", "qor.voiceLearned", QString("offline"),
       QString("couldn't learn your voice this time (offline)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->clear();
    post(c.notification, c.payload);
    if (!c.notice) {
      EXPECT_TRUE(session->entries().isEmpty());
      continue;
    }
    ASSERT_EQ(session->entries().size(), 1);
    EXPECT_EQ(session->entries()[0].text, *c.notice);
    EXPECT_TRUE(session->entries()[0].isNotice);
  }
}

TEST_F(SessionObserversTest, AuditionsWaitForTheRunExceptThoseStampedWhenIdle) {
  session->appendEntry(AgentChatEntry::assistant("Here is the cut."));
  post("qor.musicAudition", QString("music-1"));
  EXPECT_EQ(session->pending(AgentSession::Audition::music), QString("music-1"));
  EXPECT_FALSE(session->entries()[0].takeGroupID.has_value());
  post("qor.captionAudition", QString("captions-1"));
  EXPECT_FALSE(session->pending(AgentSession::Audition::caption).has_value());
  EXPECT_EQ(session->entries()[0].captionGroupID, QString("captions-1"));
}

TEST_F(SessionObserversTest, SubmittedPromptStartsOrQueues) {
  post("qor.submitPrompt", QString(""));
  EXPECT_FALSE(session->isRunning());
  post("qor.submitPrompt", QString("tighten the intro"));
  EXPECT_TRUE(session->isRunning());
  post("qor.submitPrompt", QString("then add music"));
  ASSERT_EQ(session->queued().size(), 1);
  EXPECT_EQ(session->queued()[0].prompt, "then add music");
  session->discardQueued(session->queued()[0].id);
  endRun();
}

TEST_F(SessionObserversTest, StoppedNoticeReplacesAnEmptyBubbleOnly) {
  AgentChatEntry chips = AgentChatEntry::assistant("");
  chips.toolChips = {"Splitting"};
  struct Case {
    const char* name;
    QList<AgentChatEntry> before;
    int expectedSize;
  } cases[] = {
      {"empty transcript", {}, 1},
      {"empty last bubble", {AgentChatEntry::user("go"), AgentChatEntry::assistant("")}, 2},
      {"chips without text", {AgentChatEntry::user("go"), chips}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session->setEntries(c.before);
    session->appendStoppedNotice();
    ASSERT_EQ(session->entries().size(), c.expectedSize);
    EXPECT_EQ(session->entries().last().text, "stopped");
    EXPECT_TRUE(session->entries().last().isNotice);
  }
}

}  // namespace
