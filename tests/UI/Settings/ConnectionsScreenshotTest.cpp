// Pictures of the connections card, saved in <build>/tests/screenshots/:
// connections-off.png and connections-on.png (the card in the settings
// sheet), connections-port-held.png (its port held by another program) and
// connect-agent-popover.png (the popover opened from the projects home). Under Xvfb
// (scripts/screenshot-connections.sh) they are grabs of the X screen; on the offscreen platform, of
// what Qt drew.

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Settings/ConnectAgentButton.h"
#include "UI/Settings/SettingsSheet.h"

#include "../Home/HomeFixture.h"

#include <QDir>
#include <QScreen>
#include <QTcpServer>

namespace {

QImage screenOr(QWidget& window) {
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull()) shot = window.grab();
  return shot.toImage();
}

QString folder() {
  const QString f = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  QDir().mkpath(f);
  return f;
}

struct ConnectionsScreenshot : HomeFixture {
  void SetUp() override {
    HomeFixture::SetUp();
    qputenv("QOR_MCP_PORT", "0");  // the shared server, on a free port
    UserDefaults::standard().remove(MCPAccess::kEnabledKey);
  }
  void TearDown() override {
    MCPHTTPServer::shared().stop();
    qunsetenv("QOR_MCP_PORT");
    UserDefaults::standard().remove(MCPAccess::kEnabledKey);
    UserDefaults::standard().remove(MCPAccess::kTokenKey);
    HomeFixture::TearDown();
  }
  void place() {
    view->move(0, 0);
    view->resize(1280, 800);
    QTest::qWait(200);
  }
};

TEST_F(ConnectionsScreenshot, CardOffAndOnInTheSettingsSheet) {
  showHome();
  place();
  KeyBindingsStore keys(defaults);
  SettingsSheet::Services s{store, *ui, keys, defaults, &account->account()};
  s.version = QStringLiteral("0.9.0");
  SettingsSheet sheet(s, view.get());
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  sheet.move(view->geometry().center() - QPoint(sheet.width() / 2, sheet.height() / 2));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* card = sheet.findChild<ConnectionsCard*>();
  ASSERT_NE(card, nullptr);
  QTest::qWait(300);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/connections-off.png")));
  QTest::mouseClick(card->serverSwitch(), Qt::LeftButton);
  ASSERT_TRUE(MCPHTTPServer::shared().endpointURL());
  card->copy(QStringLiteral("prompt"), QStringLiteral("Cursor"));
  QTest::qWait(300);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/connections-on.png")));
}

TEST_F(ConnectionsScreenshot, APortHeldByAnotherProgram) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  qputenv("QOR_MCP_PORT", QByteArray::number(squatter.serverPort()));
  showHome();
  place();
  KeyBindingsStore keys(defaults);
  SettingsSheet::Services s{store, *ui, keys, defaults, &account->account()};
  s.version = QStringLiteral("0.9.0");
  SettingsSheet sheet(s, view.get());
  sheet.setWindowModality(Qt::WindowModal);
  sheet.show();
  sheet.move(view->geometry().center() - QPoint(sheet.width() / 2, sheet.height() / 2));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* card = sheet.findChild<ConnectionsCard*>();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->serverSwitch(), Qt::LeftButton);
  EXPECT_FALSE(MCPHTTPServer::shared().endpointURL());
  QTest::qWait(300);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/connections-port-held.png")));
}

TEST_F(ConnectionsScreenshot, PopoverFromTheProjectsHome) {
  MCPAccess::setEnabled(true);
  MCPHTTPServer::shared().start();
  showHome();
  place();
  auto* button = home->findChild<ConnectAgentButton*>();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  QTest::qWait(300);
  EXPECT_TRUE(screenOr(*view).save(folder() + QStringLiteral("/connect-agent-popover.png")));
  button->click();
}

}  // namespace
