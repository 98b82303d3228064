#pragma once
// The JSON-RPC 2.0 messages of the MCP endpoints: reading an inbound message
// (one, or a batch where the protocol version has them) and building the
// outbound ones. Pure functions; any thread. The objects built here are
// serialised compactly by the caller.
//
// Error codes of the HTTP transport:
//   -32700 "Parse error"             not JSON whose top level is an object or array
//   -32600 "batching not supported"  a batch under a version without batches:
//                                    refused whole, never processed in part
//   -32600 "Invalid Request"         no "method", or it is not a string; an
//                                    empty batch; a member that is not an object
//   -32601 "Method not found"        a method the server does not answer
//   -32000 the bridge's error text   the bridge replied with a string "error"
// "jsonrpc" is never examined; members other than "method", "params" and
// "id" are ignored.
//
// Protocol versions: a client asking for a supported version gets it; any
// other ask (or none) gets the latest supported one, on every transport.
// Only 2025-03-26 has JSON-RPC batches; an HTTP request without an
// "MCP-Protocol-Version" header is read under 2025-03-26, as the protocol
// says for clients that predate the header.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace MCPRPC {

// Oldest first; the last is the latest.
inline const QStringList kSupportedVersions{
    QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"), QStringLiteral("2025-06-18")};
inline const QString kLatestVersion = QStringLiteral("2025-06-18");
// The version of an HTTP request that names none.
inline const QString kHeaderlessVersion = QStringLiteral("2025-03-26");

// The version answered to a client asking for `asked`.
QString negotiatedVersion(const std::optional<QString>& asked);
// Whether messages under `version` may be JSON-RPC batches.
bool allowsBatches(const QString& version);

struct Inbound {
  enum class Kind { request, notification, invalid };
  Kind kind = Kind::invalid;
  QJsonValue id;       // request: exactly as received, null included
  QString method;      // request, notification
  QJsonObject params;  // request, notification: "params" when an object, else empty
  int code = 0;        // invalid
  QString message;     // invalid

  bool operator==(const Inbound&) const = default;
};

// One message; a batch is invalid ("batching not supported").
Inbound decode(const QByteArray& body);

// One message or, where `batchesAllowed`, a batch of them.
struct Decoded {
  bool isBatch = false;
  Inbound single;          // !isBatch
  QList<Inbound> members;  // isBatch: in order, never empty; invalid members too

  bool operator==(const Decoded&) const = default;
};
Decoded decodeMessage(const QByteArray& body, bool batchesAllowed);

// {"jsonrpc": "2.0", "id", "error": {"code", "message"}}.
QJsonObject error(const QJsonValue& id, int code, const QString& message);
// A bridge reply as a response: a string "error" becomes -32000; otherwise
// "result" passes through unchanged (an empty object when absent).
QJsonObject wrap(const QJsonValue& id, const QJsonObject& bridgeReply);
// {"jsonrpc": "2.0", "method": "notifications/progress", "params":
// {"progressToken", "progress", "message"}}; no "total".
QJsonObject progressNotification(const QJsonValue& token, int count, const QString& message);
// {"protocolVersion": negotiatedVersion(asked), "capabilities": {"tools":
// {}}, "serverInfo": {"name": "qor", "version"}}.
QJsonObject initializeResult(const std::optional<QString>& clientProtocolVersion,
                             const QString& appVersion);

}  // namespace MCPRPC
