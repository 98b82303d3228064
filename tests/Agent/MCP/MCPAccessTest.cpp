// The switch and the token, and what the user hands an outside agent.

#include "Agent/MCP/MCPAccess.h"
#include "Platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct AccessTest : ::testing::Test {
  UserDefaults& d = UserDefaults::standard();
  void TearDown() override {
    d.remove(MCPAccess::kEnabledKey);
    d.remove(MCPAccess::kTokenKey);
    qunsetenv("QOR_MCP_SHIM");
  }
};

TEST_F(AccessTest, OnlyTheStoredTokenWithTheSwitchOnIsAuthorized) {
  const QString good = QStringLiteral("0123456789abcdef0123456789abcdef");
  d.setString(MCPAccess::kTokenKey, good);
  const struct {
    const char* name;
    bool enabled;
    std::optional<QString> token;
    bool authorized;
  } cases[] = {
      {"switch off, right token", false, good, false},
      {"no token", true, std::nullopt, false},
      {"empty token", true, QString(), false},
      {"one character shorter", true, good.chopped(1), false},
      {"one character longer", true, good + QLatin1Char('0'), false},
      {"last character different", true, good.chopped(1) + QLatin1Char('e'), false},
      {"first character different", true, QLatin1Char('1') + good.mid(1), false},
      {"upper-case form", true, good.toUpper(), false},
      {"the stored token", true, good, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    d.setBool(MCPAccess::kEnabledKey, c.enabled);
    EXPECT_EQ(MCPAccess::isAuthorized(c.token), c.authorized);
  }
}

TEST_F(AccessTest, TheTokenIsMadeOnceAndThenStable) {
  d.remove(MCPAccess::kTokenKey);
  const QString first = MCPAccess::token();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch())
      << first.toStdString();
  EXPECT_EQ(d.string(MCPAccess::kTokenKey), first);
  EXPECT_EQ(MCPAccess::token(), first);
  EXPECT_NE(MCPAccess::makeToken(), first);

  // An empty stored token counts as none; "New token" forgets it.
  d.setString(MCPAccess::kTokenKey, QString());
  const QString second = MCPAccess::token();
  EXPECT_EQ(second.size(), 32);
  EXPECT_NE(second, first);
  MCPAccess::resetToken();
  EXPECT_NE(MCPAccess::token(), second);

  // A token the user stored by hand is honoured as it stands.
  d.setString(MCPAccess::kTokenKey, QStringLiteral("my own secret"));
  d.setBool(MCPAccess::kEnabledKey, true);
  EXPECT_EQ(MCPAccess::token(), QStringLiteral("my own secret"));
  EXPECT_TRUE(MCPAccess::isAuthorized(QStringLiteral("my own secret")));
}

TEST_F(AccessTest, ClientConfigurationLaunchesTheShimWithTheToken) {
  d.setString(MCPAccess::kTokenKey, QStringLiteral("feedface"));
  const QString text =
      MCPAccess::clientConfigJSON(QStringLiteral("/usr/share/qor-video/qor-mcp/qor-mcp.mjs"));
  EXPECT_TRUE(text.contains(QStringLiteral("/usr/share/qor-video/qor-mcp/qor-mcp.mjs")))
      << "slashes stay plain";
  EXPECT_LT(text.indexOf("\"args\""), text.indexOf("\"command\""));
  EXPECT_LT(text.indexOf("\"command\""), text.indexOf("\"env\""));
  const QJsonObject servers =
      QJsonDocument::fromJson(text.toUtf8()).object().value("mcpServers").toObject();
  ASSERT_EQ(servers.keys(), QStringList{"qor"});
  const QJsonObject qor = servers.value("qor").toObject();
  EXPECT_EQ(qor.value("command").toString(), "node");
  EXPECT_EQ(qor.value("args").toArray(), QJsonArray{"/usr/share/qor-video/qor-mcp/qor-mcp.mjs"});
  EXPECT_EQ(qor.value("env").toObject(), (QJsonObject{{"QOR_MCP_TOKEN", "feedface"}}));
}

TEST_F(AccessTest, PromptsCarryTheEndpointTheTokenAndTheShim) {
  d.setString(MCPAccess::kTokenKey, QStringLiteral("feedface"));
  const QString url = QStringLiteral("http://127.0.0.1:41720/mcp");
  const QString universal = ConnectionPrompts::universal(url);
  EXPECT_EQ(universal.count(url), 2);
  EXPECT_EQ(universal.count("feedface"), 2);
  const QString test = QStringLiteral(
      "Then call qor's `get_project_state` tool and tell me the project name and how many clips "
      "it has, so we know the connection works.");
  for (const QString& prompt : {universal, ConnectionPrompts::claudeCode(url),
                                ConnectionPrompts::codex(url), ConnectionPrompts::cursor()}) {
    EXPECT_TRUE(prompt.endsWith(test));
    EXPECT_TRUE(
        prompt.startsWith("Connect to qor, the video editor running on this Linux machine"));
  }
  EXPECT_TRUE(ConnectionPrompts::claudeCode(url).contains(
      "claude mcp add --transport http qor " + url +
      " --header \"Authorization: Bearer feedface\"\n\n"));
  EXPECT_TRUE(ConnectionPrompts::codex(url).contains("[mcp_servers.qor]\nurl = \"" + url +
                                                     "\"\nbearer_token = \"feedface\""));
  // Each prompt that has a config file written tells the agent to make it
  // the user's only: Debian's homes and umask leave it readable by all.
  EXPECT_TRUE(ConnectionPrompts::codex(url).contains("`chmod 600 ~/.codex/config.toml`"));
  EXPECT_TRUE(ConnectionPrompts::cursor().contains("`chmod 600 ~/.cursor/mcp.json`"));
  EXPECT_TRUE(ConnectionPrompts::claudeCode(url).contains("`chmod 600 ~/.claude.json`"));
  EXPECT_TRUE(universal.contains("readable by me only with `chmod 600`"));

  // Without the shim the pasted configuration says so in its one argument.
  QTemporaryDir dir;
  qputenv("QOR_MCP_SHIM", (dir.path() + "/gone.mjs").toUtf8());
  EXPECT_FALSE(MCPAccess::bundledShimPath());
  const QString cursor = ConnectionPrompts::cursor();
  const qsizetype open = cursor.indexOf('{');
  const qsizetype close = cursor.lastIndexOf('}');
  const QJsonObject config =
      QJsonDocument::fromJson(cursor.mid(open, close - open + 1).toUtf8()).object();
  EXPECT_EQ(config["mcpServers"]["qor"]["args"].toArray(),
            QJsonArray{"qor-mcp missing from this build"});

  // With it, its absolute path.
  QFile shim(dir.path() + "/qor-mcp.mjs");
  ASSERT_TRUE(shim.open(QIODevice::WriteOnly));
  shim.close();
  qputenv("QOR_MCP_SHIM", shim.fileName().toUtf8());
  EXPECT_EQ(MCPAccess::bundledShimPath(), shim.fileName());
  EXPECT_TRUE(ConnectionPrompts::cursor().contains(shim.fileName()));
}

TEST(AccessReadOnly, ReadingToolsAreReadOnlyAndGradingIsAnEdit) {
  const QSet<QString>& r = MCPAccess::readOnly();
  for (const char* name : {"get_project_state", "list_takes", "capture_frame", "read_skill"})
    EXPECT_TRUE(r.contains(name)) << name;
  // match_grade changes the target clip's grade.
  for (const char* name : {"match_grade", "split_clip", "take_action", "run_qor_agent"})
    EXPECT_FALSE(r.contains(name)) << name;
}

}  // namespace
