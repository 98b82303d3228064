// Start-up wiring of the agent session, the crash sentry and analytics.

#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "App/QorVideoApp.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTemporaryDir>

namespace {

TEST(SessionWiring, SessionHoldsTheApplicationsObjectsAndFollowsTheOpenProject) {
  QorVideoApp app(*qApp);
  AgentSession& session = app.session();
  EXPECT_EQ(&session.store(), &app.store());
  EXPECT_EQ(session.persistence(), &app.persistence());
  EXPECT_EQ(session.executor().persistence, &app.persistence());
  EXPECT_EQ(session.executor().playback, &app.playback());
  EXPECT_EQ(session.executor().exporter, &app.exporter());
  // Armed at start-up: an unclean exit is assumed until the application quits.
  EXPECT_TRUE(UserDefaults::standard().boolValue("qor.launchedBefore"));
  EXPECT_FALSE(UserDefaults::standard().boolValue("qor.cleanExit", true));
  // No deployment endpoint in the test environment: analytics stay off.
  EXPECT_FALSE(QorAnalytics::isConfigured());

  // A project with a saved chat: opening it brings its conversation.
  QTemporaryDir dir;
  ProjectState other;
  other.name = QStringLiteral("Other");
  const QString path = dir.filePath(QStringLiteral("Other.qor"));
  ProjectFile::save(other, path);
  const QString key = other.documentID.toString(QUuid::WithoutBraces).toUpper();
  ConversationStore::save({{{"assistant", "Welcome back.", {}, {}, false, false, {}}},
                           {},
                           QDateTime::currentDateTimeUtc()},
                          key);
  ConversationStore::flush();
  session.appendEntry(AgentChatEntry::user("about the first project"));
  app.open(path, dir.path());  // read on a pool thread; the document arrives later
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().state().name == "Other"; }));
  ASSERT_EQ(session.entries().size(), 1);
  EXPECT_EQ(session.entries()[0].text, "Welcome back.");
}

}  // namespace
