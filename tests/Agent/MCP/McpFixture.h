#pragma once
// A bridge over a real store, player, exporter, chat session and document
// controller in private folders, switched on with a known token, the way
// start-up configures the application's bridge.

#include "Agent/Executor/ExecutorTestSupport.h"
#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace mcptest {

inline const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef");

struct McpFixture : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  TakeStores stores;  // this test's own
  std::unique_ptr<AgentSession> session;
  std::unique_ptr<ProjectPersistence> persistence;
  MCPBridge bridge;
  QList<QVariantMap> edits;  // "qor.bridgeEdit" payloads
  ObserverToken editWatch;

  void SetUp() override {
    ConversationStore::testing::useFolder(root.path() + QStringLiteral("/conversations"));
    playback.attach(store);
    session = std::make_unique<AgentSession>(store, playback, exporter);
    ProjectPersistence::Options o;
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.dataRoot = root.path() + QStringLiteral("/data");
    persistence = std::make_unique<ProjectPersistence>(store, o);
    bridge.store = &store;
    bridge.playback = &playback;
    bridge.exporter = &exporter;
    bridge.session = session.get();
    bridge.persistence = persistence.get();
    bridge.takes = &stores;
    AgentExecutor executor;
    executor.store = &store;
    executor.playback = &playback;
    executor.exporter = &exporter;
    executor.takes = &stores;
    executor.caller = ToolCaller::outsideAgent;
    bridge.executor = executor;
    UserDefaults::standard().setBool(MCPAccess::kEnabledKey, true);
    UserDefaults::standard().setString(MCPAccess::kTokenKey, kToken);
    editWatch = NotificationHub::shared().addObserver(
        QStringLiteral("qor.bridgeEdit"), [this](const QVariant& p) { edits << p.toMap(); });
  }

  void TearDown() override {
    NotificationHub::shared().removeObserver(editWatch);
    UserDefaults::standard().remove(MCPAccess::kEnabledKey);
    UserDefaults::standard().remove(MCPAccess::kTokenKey);
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
  }

  QJsonObject handle(const QJsonObject& request, MCPBridge::Progress progress = {}) {
    return AgentTestSupport::await(bridge.handle(request, std::move(progress)));
  }

  // A "call_tool" with the good token; the reply.
  QJsonObject call(const QString& name, const QJsonObject& input = {},
                   MCPBridge::Progress progress = {}) {
    return handle({{"method", "call_tool"},
                   {"params", QJsonObject{{"token", kToken}, {"name", name}, {"input", input}}}},
                  std::move(progress));
  }
};

// The JSON object inside a text tool reply.
inline QJsonObject payloadOf(const QJsonObject& reply) {
  const QJsonArray content = reply.value("result").toObject().value("content").toArray();
  return QJsonDocument::fromJson(content.first().toObject().value("text").toString().toUtf8())
      .object();
}

inline bool isErrorReply(const QJsonObject& reply) {
  return reply.value("result").toObject().value("isError").toBool();
}

}  // namespace mcptest
