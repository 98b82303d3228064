#pragma once
// The chat's views over private objects: a store, an editor state, a
// session whose runs last until the test ends them (or are stopped), a
// private hub, private take stores, and a signed-in stand-in for the account.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Design/Motion.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatComposer.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

struct ChatFixture : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  NotificationHub hub;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  TakeStores stores;  // what the transcript's take cards show
  std::unique_ptr<AgentSession> session;
  std::unique_ptr<EditorUIState> ui;
  bool finishRun = false;
  bool signedIn = true;
  int signInShown = 0;
  bool wasInstant = false;

  void SetUp() override {
    // The views' changes land at once here; the motion tests run a clock.
    // The binary's own switch comes back afterwards: the tests after these
    // look at end states too.
    wasInstant = Motion::instant();
    Motion::setInstant(true);
    ConversationStore::testing::useFolder(root.path() + QStringLiteral("/chats"));
    session = std::make_unique<AgentSession>(store, playback, exporter);
    session->setRunLoop([this](AgentSession& s, AgentSession::RunContext run) -> QCoro::Task<> {
      s.appendEntry(AgentChatEntry::user(run.request.prompt, run.request.contextLabel));
      while (!finishRun && !run.cancel->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    });
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
  }

  void TearDown() override {
    finishRun = true;
    TestSupport::waitUntil([&] { return !session->isRunning(); });
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
    Motion::setInstant(wasInstant);
  }

  ChatComposer::Services composerServices() {
    return {*session, *ui, store, hub, [this] { return signedIn; }, [this] { ++signInShown; }};
  }

  // Starts a run that lasts until finishRun or a stop.
  void startRun(const QString& prompt = QStringLiteral("first")) {
    session->submit(prompt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session->isRunning(); }));
  }
};
