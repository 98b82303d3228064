#pragma once
// The shell's views over private objects: a store, an editor state, a chat
// session whose runs last until the test ends them, a document controller
// writing into a temporary folder, private defaults and notification hub.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "UI/Shell/RootView.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

struct ShellFixture : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  NotificationHub hub;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  std::unique_ptr<AgentSession> session;
  std::unique_ptr<ProjectPersistence> persistence;
  std::unique_ptr<EditorUIState> ui;
  std::unique_ptr<RootView> view;
  bool finishRun = false;

  void SetUp() override {
    ConversationStore::testing::useFolder(root.path() + QStringLiteral("/chats"));
    session = std::make_unique<AgentSession>(store, playback, exporter);
    session->setRunLoop([this](AgentSession&, AgentSession::RunContext run) -> QCoro::Task<> {
      while (!finishRun && !run.cancel->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    });
    ProjectPersistence::Options o;
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.hub = &hub;
    o.retryDelaysMs = {};
    o.dataRoot = root.path() + QStringLiteral("/data");
    persistence = std::make_unique<ProjectPersistence>(store, o);
    ui = std::make_unique<EditorUIState>(defaults, ShortcutPreset::qor);
  }

  void TearDown() override {
    view.reset();
    finishRun = true;
    TestSupport::waitUntil([&] { return !session->isRunning(); });
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }

  RootView::Environment environment() {
    RootView::Environment env{store, *ui, *session, *persistence, defaults, hub};
    env.chooseMediaFiles = [](QWidget*) { return std::optional<QList<QUrl>>(); };
    return env;
  }

  // A shown root view, 1280 x 800, over `env`.
  RootView& show(RootView::Environment env) {
    view = std::make_unique<RootView>(std::move(env));
    view->resize(1280, 800);
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return *view;
  }
  RootView& show() { return show(environment()); }

  static AgentChatEntry userTurn(const QString& text) {
    AgentChatEntry e;
    e.role = AgentChatEntry::Role::user;
    e.text = text;
    return e;
  }

  QUuid addVideoClip(double start = 0) {
    VideoClip clip;
    clip.timelineStart = start;
    clip.sourceDuration = 2;
    store.mutate([&](ProjectState& s) { s.clips.append(clip); });
    return clip.id;
  }
};
