#include "Engine/Model/Transition.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject Transition::toJson() const {
  return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("track"), track},
                     {QStringLiteral("time"), time},
                     {QStringLiteral("duration"), duration}};
}

Transition Transition::fromJson(const JsonReader& r) {
  Transition t = blankRecord<Transition>();
  t.id = r.requireUuid(QStringLiteral("id"));
  t.track = r.requireInt(QStringLiteral("track"));
  t.time = r.requireDouble(QStringLiteral("time"));
  t.duration = r.requireDouble(QStringLiteral("duration"));
  return t;
}
