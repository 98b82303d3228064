#pragma once
// A cloned voice attached to the project.

#include "Engine/Model/ReferenceDate.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

class JsonReader;

struct VoiceProfile {
  QUuid id = QUuid::createUuid();
  QString name;     // display name
  QString voiceId;  // the speech service's id of the voice
  ReferenceDate createdAt = ReferenceDate::now();

  bool operator==(const VoiceProfile&) const = default;
  QJsonObject toJson() const;
  // All four keys required.
  static VoiceProfile fromJson(const JsonReader& reader);
};
