#include "Engine/Model/Marker.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject Marker::toJson() const {
  return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("time"), time},
                     {QStringLiteral("name"), name}};
}

Marker Marker::fromJson(const JsonReader& r) {
  Marker m = blankRecord<Marker>();
  m.id = r.requireUuid(QStringLiteral("id"));
  m.time = r.requireDouble(QStringLiteral("time"));
  m.name = r.requireString(QStringLiteral("name"));
  return m;
}
