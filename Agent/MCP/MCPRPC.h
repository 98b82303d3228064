#pragma once
// The JSON-RPC 2.0 messages of the loopback MCP endpoint: reading one
// inbound message and building the outbound ones. Pure functions; any
// thread. The objects built here are serialised compactly by the caller.
//
// Error codes of the HTTP transport:
//   -32700 "Parse error"             not JSON whose top level is an object or array
//   -32600 "batching not supported"  the top level is an array: batches are
//                                    refused whole, never processed in part
//   -32600 "Invalid Request"         no "method", or it is not a string
//   -32601 "Method not found"        a method the server does not answer
//   -32000 the bridge's error text   the bridge replied with a string "error"
// "jsonrpc" is never examined; members other than "method", "params" and
// "id" are ignored.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace MCPRPC {

// In this order; a client asking for another version is answered with the
// fallback.
inline const QStringList kSupportedVersions{
    QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"), QStringLiteral("2025-06-18")};
inline const QString kFallbackVersion = QStringLiteral("2025-03-26");

struct Inbound {
  enum class Kind { request, notification, invalid };
  Kind kind = Kind::invalid;
  QJsonValue id;       // request: exactly as received, null included
  QString method;      // request, notification
  QJsonObject params;  // request: "params" when an object, else empty
  int code = 0;        // invalid
  QString message;     // invalid

  bool operator==(const Inbound&) const = default;
};

Inbound decode(const QByteArray& body);

// {"jsonrpc": "2.0", "id", "error": {"code", "message"}}.
QJsonObject error(const QJsonValue& id, int code, const QString& message);
// A bridge reply as a response: a string "error" becomes -32000; otherwise
// "result" passes through unchanged (an empty object when absent).
QJsonObject wrap(const QJsonValue& id, const QJsonObject& bridgeReply);
// {"jsonrpc": "2.0", "method": "notifications/progress", "params":
// {"progressToken", "progress", "message"}}; no "total".
QJsonObject progressNotification(const QJsonValue& token, int count, const QString& message);
// {"protocolVersion", "capabilities": {"tools": {}}, "serverInfo": {"name":
// "qor", "version"}}.
QJsonObject initializeResult(const std::optional<QString>& clientProtocolVersion,
                             const QString& appVersion);

}  // namespace MCPRPC
