#include "support/ModelRequests.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace ModelRequests {

QHash<QString, QJsonObject> lastToolResults(const QJsonObject& request) {
  QHash<QString, QJsonObject> out;
  const QJsonArray messages = request.value("messages").toArray();
  if (messages.isEmpty()) return out;
  for (const QJsonValue& b : messages.last().toObject().value("content").toArray()) {
    const QJsonObject block = b.toObject();
    if (block.value("type") != QStringLiteral("tool_result")) continue;
    out.insert(block.value("tool_use_id").toString(),
               QJsonDocument::fromJson(block.value("content").toString().toUtf8()).object());
  }
  return out;
}

}  // namespace ModelRequests
