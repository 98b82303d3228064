#include "Agent/MCP/MCPRPC.h"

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

}  // namespace

Inbound decode(const QByteArray& body) {
  QJsonParseError failure;
  const QJsonDocument document = QJsonDocument::fromJson(body, &failure);
  if (failure.error != QJsonParseError::NoError || document.isNull())
    return invalid(-32700, QStringLiteral("Parse error"));
  if (!document.isObject()) return invalid(-32600, QStringLiteral("batching not supported"));
  const QJsonObject message = document.object();
  const QJsonValue method = message.value(QStringLiteral("method"));
  if (!method.isString()) return invalid(-32600, QStringLiteral("Invalid Request"));
  Inbound in;
  in.method = method.toString();
  const auto id = message.constFind(QStringLiteral("id"));
  if (id == message.constEnd()) {
    in.kind = Inbound::Kind::notification;
    return in;
  }
  in.kind = Inbound::Kind::request;
  in.id = id.value();
  const QJsonValue params = message.value(QStringLiteral("params"));
  if (params.isObject()) in.params = params.toObject();
  return in;
}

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
  const QString version =
      clientProtocolVersion && kSupportedVersions.contains(*clientProtocolVersion)
          ? *clientProtocolVersion
          : kFallbackVersion;
  return QJsonObject{{"protocolVersion", version},
                     {"capabilities", QJsonObject{{"tools", QJsonObject{}}}},
                     {"serverInfo", QJsonObject{{"name", "qor"}, {"version", appVersion}}}};
}

}  // namespace MCPRPC
