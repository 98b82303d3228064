#include "Agent/MCP/MCPRPC.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace MCPRPC {

namespace {

Inbound invalid(int code, const QString& message) {
  Inbound in;
  in.code = code;
  in.message = message;
  return in;
}

Inbound decodeOne(const QJsonValue& value) {
  if (!value.isObject()) return invalid(-32600, QStringLiteral("Invalid Request"));
  const QJsonObject message = value.toObject();
  const QJsonValue method = message.value(QStringLiteral("method"));
  if (!method.isString()) return invalid(-32600, QStringLiteral("Invalid Request"));
  Inbound in;
  in.method = method.toString();
  const QJsonValue params = message.value(QStringLiteral("params"));
  if (params.isObject()) in.params = params.toObject();
  const auto id = message.constFind(QStringLiteral("id"));
  if (id == message.constEnd()) {
    in.kind = Inbound::Kind::notification;
    return in;
  }
  in.kind = Inbound::Kind::request;
  in.id = id.value();
  return in;
}

}  // namespace

QString negotiatedVersion(const std::optional<QString>& asked) {
  return asked && kSupportedVersions.contains(*asked) ? *asked : kLatestVersion;
}

bool allowsBatches(const QString& version) { return version == u"2025-03-26"; }

Decoded decodeMessage(const QByteArray& body, bool batchesAllowed) {
  Decoded decoded;
  QJsonParseError failure;
  const QJsonDocument document = QJsonDocument::fromJson(body, &failure);
  if (failure.error != QJsonParseError::NoError || document.isNull()) {
    decoded.single = invalid(-32700, QStringLiteral("Parse error"));
    return decoded;
  }
  if (document.isObject()) {
    decoded.single = decodeOne(document.object());
    return decoded;
  }
  if (!batchesAllowed) {
    decoded.single = invalid(-32600, QStringLiteral("batching not supported"));
    return decoded;
  }
  const QJsonArray batch = document.array();
  if (batch.isEmpty()) {
    decoded.single = invalid(-32600, QStringLiteral("Invalid Request"));
    return decoded;
  }
  decoded.isBatch = true;
  for (const QJsonValue& member : batch) decoded.members.append(decodeOne(member));
  return decoded;
}

Inbound decode(const QByteArray& body) { return decodeMessage(body, false).single; }

QJsonObject error(const QJsonValue& id, int code, const QString& message) {
  return QJsonObject{
      {"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject{{"code", code}, {"message", message}}}};
}

QJsonObject wrap(const QJsonValue& id, const QJsonObject& bridgeReply) {
  const QJsonValue failure = bridgeReply.value(QStringLiteral("error"));
  if (failure.isString()) return error(id, -32000, failure.toString());
  const auto result = bridgeReply.constFind(QStringLiteral("result"));
  return QJsonObject{
      {"jsonrpc", "2.0"},
      {"id", id},
      {"result", result != bridgeReply.constEnd() ? result.value() : QJsonValue(QJsonObject{})}};
}

QJsonObject progressNotification(const QJsonValue& token, int count, const QString& message) {
  return QJsonObject{
      {"jsonrpc", "2.0"},
      {"method", "notifications/progress"},
      {"params", QJsonObject{{"progressToken", token}, {"progress", count}, {"message", message}}}};
}

QJsonObject initializeResult(const std::optional<QString>& clientProtocolVersion,
                             const QString& appVersion) {
  return QJsonObject{{"protocolVersion", negotiatedVersion(clientProtocolVersion)},
                     {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                     {"serverInfo", QJsonObject{{"name", "qor"}, {"version", appVersion}}}};
}

}  // namespace MCPRPC
