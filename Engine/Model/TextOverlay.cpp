#include "Engine/Model/TextOverlay.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject TextOverlay::toJson() const {
  return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("content"), content},
                     {QStringLiteral("start"), start},
                     {QStringLiteral("duration"), duration},
                     {QStringLiteral("fontSize"), fontSize},
                     {QStringLiteral("colorHex"), colorHex},
                     {QStringLiteral("x"), x},
                     {QStringLiteral("y"), y}};
}

TextOverlay TextOverlay::fromJson(const JsonReader& r) {
  TextOverlay t;
  t.id = r.requireUuid(QStringLiteral("id"));
  t.content = r.requireString(QStringLiteral("content"));
  t.start = r.requireDouble(QStringLiteral("start"));
  t.duration = r.requireDouble(QStringLiteral("duration"));
  t.fontSize = r.requireDouble(QStringLiteral("fontSize"));
  t.colorHex = r.requireString(QStringLiteral("colorHex"));
  t.x = r.requireDouble(QStringLiteral("x"));
  t.y = r.requireDouble(QStringLiteral("y"));
  return t;
}
