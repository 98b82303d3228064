// The connections card and "Connect an agent": the switch starting and
// stopping the listeners, what each copy carries, the "Copied" labels, a new
// token, the port failure, and the popover.

#include "UI/Settings/ConnectAgentButton.h"
#include "UI/Settings/ConnectionsCard.h"

#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct ConnectionsCardTest : ::testing::Test {
  MCPBridge bridge;  // no executor: the socket stays closed
  std::unique_ptr<MCPHTTPServer> http;
  std::unique_ptr<ConnectionsCard> card;
  QStringList clipboard;

  void SetUp() override {
    UserDefaults::standard().remove(MCPAccess::kEnabledKey);
    UserDefaults::standard().remove(MCPAccess::kTokenKey);
    qputenv("QOR_MCP_PORT", "0");
    http = std::make_unique<MCPHTTPServer>(bridge);
  }
  void TearDown() override {
    card.reset();
    http.reset();
    qunsetenv("QOR_MCP_PORT");
    UserDefaults::standard().remove(MCPAccess::kEnabledKey);
    UserDefaults::standard().remove(MCPAccess::kTokenKey);
  }
  ConnectionsCard& make() {
    ConnectionsCard::Services s;
    s.http = http.get();
    s.bridge = &bridge;
    s.setClipboard = [this](const QString& text) { clipboard << text; };
    card = std::make_unique<ConnectionsCard>(s, nullptr);
    card->resize(420, 400);
    card->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
    return *card;
  }
  void press(const QString& tag) {
    QAbstractButton* b = card->button(tag);
    ASSERT_NE(b, nullptr) << tag.toStdString();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  }
  QString label(const QString& tag) const { return card->button(tag)->text(); }
};

TEST_F(ConnectionsCardTest, OffShowsOnlyTheHeaderAndOnStartsTheServerWithAToken) {
  ConnectionsCard& c = make();
  EXPECT_EQ(c.titleLabel()->text(), "Other agents can't reach qor");
  EXPECT_FALSE(c.rows()->isVisible());
  EXPECT_FALSE(c.serverSwitch()->isChecked());
  EXPECT_FALSE(UserDefaults::standard().contains(MCPAccess::kTokenKey));

  QTest::mouseClick(c.serverSwitch(), Qt::LeftButton);
  EXPECT_TRUE(MCPAccess::isEnabled());
  EXPECT_EQ(c.titleLabel()->text(), "Other agents can drive qor");
  EXPECT_TRUE(c.rows()->isVisible());
  const QString token = UserDefaults::standard().string(MCPAccess::kTokenKey);
  EXPECT_EQ(token.size(), 32);
  EXPECT_EQ(c.tokenLabel()->text(), token);
  ASSERT_TRUE(http->endpointURL());
  EXPECT_TRUE(c.findChild<QLabel*>("connectionsEndpoint")->text().contains(*http->endpointURL()));

  // Each copy carries the live endpoint and the token.
  press("any");
  press("Claude Code");
  press("Codex");
  ASSERT_EQ(clipboard.size(), 3);
  for (const QString& prompt : clipboard) {
    SCOPED_TRACE(prompt.toStdString());
    EXPECT_TRUE(prompt.contains(*http->endpointURL()));
    EXPECT_TRUE(prompt.contains(token));
  }
  press("config");
  EXPECT_TRUE(clipboard.last().contains("\"QOR_MCP_TOKEN\": \"" + token + "\""));

  QTest::mouseClick(c.serverSwitch(), Qt::LeftButton);
  EXPECT_FALSE(MCPAccess::isEnabled());
  EXPECT_FALSE(http->endpointURL());
  EXPECT_FALSE(c.rows()->isVisible());
}

TEST_F(ConnectionsCardTest, CopiedFollowsTheLatestCopyForTwoSeconds) {
  MCPAccess::setEnabled(true);
  make();
  press("Cursor");
  EXPECT_EQ(label("Cursor"), "Copied");
  EXPECT_EQ(label("any"), "Copy prompt");
  EXPECT_EQ(label("token"), "Copy token");
  press("token");
  EXPECT_EQ(label("Cursor"), "Copy prompt");
  EXPECT_EQ(label("token"), "Copied");
  EXPECT_EQ(clipboard.last(), MCPAccess::token());
  EXPECT_TRUE(TestSupport::waitUntil([&] { return label("token") == "Copy token"; }, 20000));
  EXPECT_TRUE(card->copiedTag().isEmpty());
}

TEST_F(ConnectionsCardTest, ANewTokenShowsAndShutsOutTheOldOne) {
  MCPAccess::setEnabled(true);
  const QString old = MCPAccess::token();
  ConnectionsCard& c = make();
  EXPECT_EQ(c.tokenLabel()->text(), old);
  EXPECT_EQ(c.button("new token")->toolTip(), "Disconnects everything currently connected");
  press("new token");
  const QString fresh = MCPAccess::token();
  EXPECT_NE(fresh, old);
  EXPECT_EQ(c.tokenLabel()->text(), fresh);
  EXPECT_FALSE(MCPAccess::isAuthorized(old));
  EXPECT_TRUE(MCPAccess::isAuthorized(fresh));
  press("any");
  EXPECT_TRUE(clipboard.last().contains(fresh));
  EXPECT_FALSE(clipboard.last().contains(old));
}

// While another program holds the port, whatever the card would copy (the
// default endpoint and the renewed token) would go to that program: the
// card offers nothing to copy and says how to start qor on a free port.
TEST_F(ConnectionsCardTest, ATakenPortOffersNoConfigurationAndSaysHowToStartOnAFreePort) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
  const QString held = QString::number(squatter.serverPort());
  qputenv("QOR_MCP_PORT", held.toUtf8());
  Log::setSink([](const QString&) {});
  ConnectionsCard& c = make();
  EXPECT_FALSE(c.failureLabel()->isVisible());
  const QString before = MCPAccess::token();
  QTest::mouseClick(c.serverSwitch(), Qt::LeftButton);
  Log::setSink(nullptr);
  const QString text = c.failureLabel()->text();
  EXPECT_TRUE(c.failureLabel()->isVisible());
  EXPECT_TRUE(text.startsWith("Port " + held + " is held by another program"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("qor made a new token"));
  EXPECT_TRUE(text.contains(" qor-video")) << text.toStdString();
  EXPECT_TRUE(text.contains("QOR_MCP_PORT=")) << text.toStdString();
  // The holder may have the old token already; the new one is not shown.
  EXPECT_NE(MCPAccess::token(), before);
  EXPECT_FALSE(MCPAccess::isAuthorized(before));
  EXPECT_FALSE(text.contains(MCPAccess::token()));
  for (const char* tag : {"any", "Claude Code", "Cursor", "Codex", "config", "token"}) {
    SCOPED_TRACE(tag);
    EXPECT_FALSE(c.button(tag)->isVisible());
  }
  for (QAbstractButton* b : c.findChildren<QAbstractButton*>())
    EXPECT_FALSE(b->isVisible() && b->text().startsWith("Copy")) << b->text().toStdString();
  EXPECT_FALSE(c.tokenLabel()->isVisible());
  // A press that reaches the card anyway copies nothing.
  QTest::mouseClick(c.button("Claude Code"), Qt::LeftButton);
  EXPECT_TRUE(clipboard.isEmpty());

  // Once qor listens on a free port, the configuration is back with it.
  QTest::mouseClick(c.serverSwitch(), Qt::LeftButton);
  EXPECT_FALSE(c.failureLabel()->isVisible());
  qputenv("QOR_MCP_PORT", "0");
  QTest::mouseClick(c.serverSwitch(), Qt::LeftButton);
  ASSERT_TRUE(http->endpointURL());
  EXPECT_TRUE(c.button("Claude Code")->isVisible());
  press("Claude Code");
  ASSERT_EQ(clipboard.size(), 1);
  EXPECT_TRUE(clipboard.last().contains(*http->endpointURL()));
}

TEST(ConnectAgentButton, PressingTwiceOpensAndClosesThePopover) {
  ConnectAgentButton button;
  button.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
  EXPECT_EQ(button.text(), "Connect an agent");
  EXPECT_EQ(button.toolTip(), "Let Claude Code, Cursor or Codex drive qor");
  QTest::mouseClick(&button, Qt::LeftButton);
  ASSERT_TRUE(button.isPresented());
  ASSERT_NE(button.card(), nullptr);
  EXPECT_EQ(button.popover()->width(), 440);
  button.click();
  EXPECT_TRUE(TestSupport::waitUntil([&] { return !button.isPresented(); }));
}

// The header's button sits near the window's right edge; the 440 px popover
// stays inside the window (narrower than the screen here, so the screen's
// own edge would not hold it).
TEST(ConnectAgentButton, ThePopoverStaysInsideItsWindowNearTheRightEdge) {
  QWidget window;
  window.setGeometry(0, 0, 560, 400);
  auto* button = new ConnectAgentButton(&window);
  button->adjustSize();
  button->move(window.width() - button->width() - 120, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(button->isPresented());
  const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
  const QRect popover = button->popover()->frameGeometry();
  EXPECT_LE(popover.right(), inside.right());
  EXPECT_GE(popover.left(), inside.left());
  EXPECT_GT(popover.top(), button->mapToGlobal(QPoint(0, button->height() - 1)).y());
  button->click();
}

}  // namespace
