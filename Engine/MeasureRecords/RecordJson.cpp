#include "Engine/MeasureRecords/RecordJson.h"

#include "Platform/Json.h"

namespace StyleReference {

std::optional<QByteArray> writeJson(const QJsonObject& object, QJsonDocument::JsonFormat format) {
  if (findNonFinite(object)) return std::nullopt;
  return QJsonDocument(object).toJson(format);
}

}  // namespace StyleReference
