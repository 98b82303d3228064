#include "Agent/MCP/MCPAccess.h"

#include "Agent/Executor/ToolSpecs.h"
#include "Platform/AppPaths.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace MCPAccess {

namespace {

const QString kShimRelative = QStringLiteral("qor-video/qor-mcp/qor-mcp.mjs");

// Indented JSON with sorted keys and plain slashes: Qt's writer sorts object
// keys and never escapes "/". No trailing line break.
QString prettySorted(const QJsonObject& value) {
  QString text = QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Indented));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

}  // namespace

QString makeToken() {
  QString token;
  token.reserve(32);
  QRandomGenerator* random = QRandomGenerator::system();
  for (int i = 0; i < 16; ++i)
    token += QStringLiteral("%1").arg(random->bounded(256), 2, 16, QLatin1Char('0'));
  return token;
}

QString token() {
  UserDefaults& defaults = UserDefaults::standard();
  const QString stored = defaults.string(kTokenKey);
  if (!stored.isEmpty()) return stored;
  const QString fresh = makeToken();
  defaults.setString(kTokenKey, fresh);
  defaults.sync();
  return fresh;
}

void resetToken() {
  UserDefaults::standard().remove(kTokenKey);
  UserDefaults::standard().sync();
}

bool isEnabled() { return UserDefaults::standard().boolValue(kEnabledKey, false); }

void setEnabled(bool on) {
  UserDefaults::standard().setBool(kEnabledKey, on);
  UserDefaults::standard().sync();
}

bool isAuthorized(const std::optional<QString>& presented) {
  if (!isEnabled() || !presented) return false;
  if (presented->isEmpty()) return false;
  const QByteArray given = presented->toUtf8();
  const QByteArray stored = token().toUtf8();
  if (given.size() != stored.size()) return false;
  // Constant time over the length: no early exit at the first difference.
  unsigned char diff = 0;
  for (qsizetype i = 0; i < given.size(); ++i)
    diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(stored[i]);
  return diff == 0;
}

const QSet<QString>& readOnly() {
  // "list_takes" is the bridge's own tool.
  static const QSet<QString> kNames = ToolSpecs::readOnlyNames() + QSet<QString>{"list_takes"};
  return kNames;
}

std::optional<QString> bundledShimPath() {
  const QString env = qEnvironmentVariable("QOR_MCP_SHIM");
  if (!env.isEmpty()) {
    if (QFileInfo(env).isFile()) return QFileInfo(env).absoluteFilePath();
    return std::nullopt;
  }
  return AppPaths::installedShareFile(kShimRelative);
}

QString clientConfigJSON(const QString& shimPath) {
  const QJsonObject qor{
      {"args", QJsonArray{shimPath}},
      {"command", "node"},
      {"env", QJsonObject{{"QOR_MCP_TOKEN", token()}}},
  };
  return prettySorted(QJsonObject{{"mcpServers", QJsonObject{{"qor", qor}}}});
}

}  // namespace MCPAccess

namespace ConnectionPrompts {

namespace {

const QString kTestRequest = QStringLiteral(
    "Then call qor's `get_project_state` tool and tell me the project name and how many clips it "
    "has, so we know the connection works.");
const QString kOpening = QStringLiteral(
    "Connect to qor, the video editor running on this Linux machine, as an MCP server");

}  // namespace

QString universal(const QString& url) {
  const QString token = MCPAccess::token();
  return kOpening + QStringLiteral(" so you can edit my timeline.\n\nStreamable HTTP endpoint: ") +
         url + QStringLiteral("\nHeader: Authorization: Bearer ") + token +
         QStringLiteral(
             "\n\nAdd it to your MCP configuration in whatever way your client supports (for "
             "Claude Code: `claude mcp add --transport http qor ") +
         url + QStringLiteral(" --header \"Authorization: Bearer ") + token +
         QStringLiteral(
             "\"`; for config-file clients, add a server named \"qor\" with that url and bearer "
             "token, then make that file readable by me only with `chmod 600`, since it holds "
             "the token). ") +
         kTestRequest;
}

QString claudeCode(const QString& url) {
  return kOpening + QStringLiteral(". Run:\n\nclaude mcp add --transport http qor ") + url +
         QStringLiteral(" --header \"Authorization: Bearer ") + MCPAccess::token() +
         QStringLiteral(
             "\"\n\nThen make the file it wrote readable by me only, since it holds the token: "
             "`chmod 600 ~/.claude.json`. ") +
         kTestRequest;
}

QString cursor() {
  const QString shim =
      MCPAccess::bundledShimPath().value_or(QStringLiteral("qor-mcp missing from this build"));
  return kOpening +
         QStringLiteral(
             ". Merge this into ~/.cursor/mcp.json (create the file if it doesn't exist, keep any "
             "other servers):\n\n") +
         MCPAccess::clientConfigJSON(shim) +
         QStringLiteral(
             "\n\nThen make the file readable by me only, since it holds the token: `chmod 600 "
             "~/.cursor/mcp.json`. Reload MCP servers afterwards. ") +
         kTestRequest;
}

QString codex(const QString& url) {
  return kOpening +
         QStringLiteral(
             ". Add this to ~/.codex/config.toml (keep everything else in the file):\n\n"
             "[mcp_servers.qor]\nurl = \"") +
         url + QStringLiteral("\"\nbearer_token = \"") + MCPAccess::token() +
         QStringLiteral(
             "\"\n\nThen make the file readable by me only, since it holds the token: `chmod 600 "
             "~/.codex/config.toml`. Restart Codex if needed. ") +
         kTestRequest;
}

}  // namespace ConnectionPrompts
