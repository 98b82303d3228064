// The start-up sequence: its steps in order, and what each leaves wired.

#include "Agent/MCP/MCPBridge.h"
#include "Agent/Session/AgentSession.h"
#include "App/QorVideoApp.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/UserDefaults.h"
#include "UI/Chat/ChatTranscript.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"
#include "UI/Shell/UpdateManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include <memory>

namespace {

const QString kMcpEnabled = QStringLiteral("qor.mcp.enabled");

QStringList expectedSteps(bool withListeners) {
  QStringList steps{"keyBindings",
                    "analytics.setup",
                    "crashSentry.checkAndArm",
                    "updates.start",
                    "luts.builtIns",
                    "luts.user",
                    "fonts.registerCached",
                    "fonts.refreshCatalog",
                    "backend.storedKey",
                    "blankVideo.pregenerate",
                    "store",
                    "playback",
                    "exporter",
                    "playback.attach",
                    "takes.music",
                    "takes.voice",
                    "takes.video",
                    "takes.caption",
                    "takes.enhance",
                    "mediaAvailability.configure",
                    "session",
                    "persistence",
                    "session.persistence",
                    "restoreOnLaunch",
                    "mcp.bridge"};
  if (withListeners)
    steps << "mcp.socket"
          << "mcp.http";
  steps << "urlSchemes";
  return steps;
}

TEST(Startup, RunsItsStepsInOrderAndWiresEverySubsystem) {
  const struct {
    const char* name;
    std::optional<bool> mcpEnabled;
  } cases[] = {
      {"MCP setting absent", std::nullopt},
      {"MCP turned off", false},
      {"MCP turned on", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.mcpEnabled)
      UserDefaults::standard().setBool(kMcpEnabled, *c.mcpEnabled);
    else
      UserDefaults::standard().remove(kMcpEnabled);
    QorVideoApp app(*qApp);
    EXPECT_EQ(app.startupSteps(), expectedSteps(c.mcpEnabled.value_or(false)));

    // The take stores and the media tracker follow the application's store.
    TakeStores& stores = app.takes();
    for (TakeStore* takes :
         std::initializer_list<TakeStore*>{&stores.music(), &stores.voice(), &stores.video(),
                                           &stores.caption(), &stores.enhance()})
      EXPECT_EQ(takes->store, &app.store());
    EXPECT_EQ(MediaAvailability::shared().store(), &app.store());
    EXPECT_EQ(MediaAvailability::shared().playback(), &app.playback());

    // The session's executor carries the document controller; the bridge's
    // own executor carries none, though the bridge holds every core object.
    EXPECT_EQ(app.session().executor().persistence, &app.persistence());
    MCPBridge& bridge = MCPBridge::shared();
    EXPECT_EQ(bridge.store, &app.store());
    EXPECT_EQ(bridge.playback, &app.playback());
    EXPECT_EQ(bridge.exporter, &app.exporter());
    EXPECT_EQ(bridge.session, &app.session());
    EXPECT_EQ(bridge.persistence, &app.persistence());
    EXPECT_EQ(bridge.takes, &stores);
    EXPECT_EQ(app.session().executor().takes, &stores);
    ASSERT_TRUE(bridge.executor.has_value());
    EXPECT_EQ(bridge.executor->store, &app.store());
    EXPECT_EQ(bridge.executor->takes, &stores);
    EXPECT_TRUE(bridge.executor->persistence.isNull());
    EXPECT_EQ(bridge.executor->caller, ToolCaller::outsideAgent);

    // The editor state exists only once the window is built.
    EXPECT_EQ(app.uiState(), nullptr);
    app.mainWindow();
    EXPECT_NE(app.uiState(), nullptr);
  }
  UserDefaults::standard().remove(kMcpEnabled);
}

// The views that show takes hold their stores by reference: at teardown the
// stores must still be there when the last such view goes.
TEST(Startup, TheTakeStoresOutliveTheViewsThatShowThem) {
  auto app = std::make_unique<QorVideoApp>(*qApp);
  MainWindow& window = app->mainWindow();
  auto* transcript = window.findChild<ChatTranscript*>();
  ASSERT_NE(transcript, nullptr);
  const QPointer<MusicTakes> music(&app->takes().music());
  const QPointer<EnhanceTakes> enhance(&app->takes().enhance());
  bool viewsGone = false;
  bool storesThere = false;
  QObject::connect(transcript, &QObject::destroyed, [&] {
    viewsGone = true;
    storesThere = music && enhance;
  });
  app.reset();
  EXPECT_TRUE(viewsGone);
  EXPECT_TRUE(storesThere);
  EXPECT_TRUE(music.isNull()) << "the stores end with the application";
}

TEST(Startup, BuiltInLutsAreMadeOncePerProcessBeforeTheUsersOnes) {
  { QorVideoApp first(*qApp); }
  const int generated = CubeLUT::generatedCount();
  const QStringList names = CubeLUT::names();
  ASSERT_GE(names.size(), 3);
  EXPECT_EQ(names.mid(0, 3), (QStringList{"Warm Film", "Teal & Orange", "Silver"}));
  EXPECT_EQ(CubeLUT::named(QStringLiteral("Silver"))->size, 33);

  QorVideoApp second(*qApp);
  EXPECT_EQ(CubeLUT::generatedCount(), generated);
  const QStringList steps = second.startupSteps();
  EXPECT_LT(steps.indexOf("luts.builtIns"), steps.indexOf("luts.user"));
}

TEST(Startup, CheckForUpdatesSaysThisBuildHasNoUpdater) {
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  EXPECT_FALSE(UpdateManager::shared().hasUpdater());
  const auto menus = window.findChildren<MainMenus*>();
  ASSERT_EQ(menus.size(), 1);
  ASSERT_TRUE(menus.first()->checkForUpdates()->isEnabled());
  menus.first()->checkForUpdates()->trigger();
  auto* note = window.findChild<QMessageBox*>(QStringLiteral("noUpdaterNote"));
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(note->isVisible());
  EXPECT_EQ(note->text(), UpdateManager::noUpdaterMessage());
  EXPECT_TRUE(note->text().contains(QStringLiteral("no updater")));
  note->close();
}

}  // namespace
