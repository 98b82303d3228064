#include "Engine/Model/VoiceProfile.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

QJsonObject VoiceProfile::toJson() const {
  return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("voiceId"), voiceId},
                     {QStringLiteral("createdAt"), createdAt.secondsSinceReference}};
}

VoiceProfile VoiceProfile::fromJson(const JsonReader& r) {
  VoiceProfile v;
  v.id = r.requireUuid(QStringLiteral("id"));
  v.name = r.requireString(QStringLiteral("name"));
  v.voiceId = r.requireString(QStringLiteral("voiceId"));
  v.createdAt = requireDate(r, QStringLiteral("createdAt"));
  return v;
}
