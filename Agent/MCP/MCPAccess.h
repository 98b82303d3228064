#pragma once
// Who may drive the editor from outside: the on/off switch and the bearer
// token that both MCP transports check, the tools that only read, and what
// the user hands an outside agent so it can connect (the client
// configuration of the stdio shim and the four set-up prompts).
//
// Settings (UserDefaults::standard()):
//   "qor.mcp.enabled"  Bool; absent reads as false (the server is off)
//   "qor.mcp.token"    32 lower-case hex digits (16 bytes from the system's
//                      secure generator), made on first read; an empty value
//                      counts as absent. It lives only in the owner-only
//                      settings folder and is never logged.
//
// Thread contract: every member may be called from any thread; the members
// keep no state of their own (UserDefaults is thread-safe).

#include <QSet>
#include <QString>

#include <optional>

namespace MCPAccess {

inline const QString kEnabledKey = QStringLiteral("qor.mcp.enabled");
inline const QString kTokenKey = QStringLiteral("qor.mcp.token");

// The stored token, made and stored first when none (or an empty one) is.
QString token();
// A fresh token: 16 secure random bytes as 32 lower-case hex digits.
QString makeToken();
// Forgets the token; the next read makes a new one ("New token").
void resetToken();

bool isEnabled();
void setEnabled(bool on);

// The single access test of both transports: false while the switch is off,
// for a missing or empty token and for any token other than the stored one.
// The comparison takes the same time wherever the first difference lies.
bool isAuthorized(const std::optional<QString>& presented);

// The tools that only read and never change the project (the read-only
// specs, ToolSpecs, and the bridge's own "list_takes"); a call of any other
// tool counts as an edit.
const QSet<QString>& readOnly();

// The path of the installed stdio shim "qor-mcp/qor-mcp.mjs", or nullopt
// when this installation lacks it. Looked for in QOR_MCP_SHIM (tests and
// development), then beside the executable (`../share/qor-video/qor-mcp/`),
// then in the XDG data folders ("qor-video/qor-mcp/qor-mcp.mjs").
std::optional<QString> bundledShimPath();

// {"mcpServers": {"qor": {"args": [shimPath], "command": "node", "env":
// {"QOR_MCP_TOKEN": token}}}}, pretty-printed with sorted keys and plain
// slashes.
QString clientConfigJSON(const QString& shimPath);

}  // namespace MCPAccess

// The set-up prompts a user pastes into an outside agent. `url` is the live
// HTTP endpoint, or "http://127.0.0.1:41720/mcp" when there is none. Each
// carries the token current when it is built.
namespace ConnectionPrompts {

inline const QString kDefaultURL = QStringLiteral("http://127.0.0.1:41720/mcp");

QString universal(const QString& url);
QString claudeCode(const QString& url);
QString cursor();
QString codex(const QString& url);

}  // namespace ConnectionPrompts
