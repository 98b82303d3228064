#include "Engine/MeasureRecords/ShotMap.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject ShotMap::Shot::toJson() const {
  QJsonObject o{{QStringLiteral("index"), index},
                {QStringLiteral("shows"), shows},
                {QStringLiteral("camera"), camera},
                {QStringLiteral("role"), role}};
  Strict::putIfSet(o, "start", start);
  Strict::putIfSet(o, "end", end);
  Strict::putIfSet(o, "motion", motion);
  Strict::putIfSet(o, "text", text);
  Strict::putIfSet(o, "spoken", spoken);
  return o;
}

std::optional<ShotMap::Shot> ShotMap::Shot::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::shotMapShot(reader); }, failure);
}

QJsonObject ShotMap::toJson() const {
  QJsonObject o{{QStringLiteral("shots"), Strict::recordsJson(shots)},
                {QStringLiteral("structure"), structure},
                {QStringLiteral("signature"), QJsonArray::fromStringList(signature)}};
  Strict::putIfSet(o, "hook", hook);
  return o;
}

std::optional<ShotMap> ShotMap::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::shotMap(reader); }, failure);
}

namespace Strict {

ShotMap::Shot shotMapShot(const JsonReader& r) {
  ShotMap::Shot s;
  s.index = r.requireInt(QStringLiteral("index"));
  s.start = r.optionalDouble(QStringLiteral("start"));
  s.end = r.optionalDouble(QStringLiteral("end"));
  s.shows = r.requireString(QStringLiteral("shows"));
  s.camera = r.requireString(QStringLiteral("camera"));
  s.motion = r.optionalString(QStringLiteral("motion"));
  s.text = r.optionalString(QStringLiteral("text"));
  s.spoken = r.optionalString(QStringLiteral("spoken"));
  s.role = r.requireString(QStringLiteral("role"));
  return s;
}

ShotMap shotMap(const JsonReader& r) {
  ShotMap m;
  m.shots = records(r, QStringLiteral("shots"), &shotMapShot);
  m.structure = r.requireString(QStringLiteral("structure"));
  m.signature = strings(r, QStringLiteral("signature"));
  m.hook = r.optionalString(QStringLiteral("hook"));
  return m;
}

}  // namespace Strict

}  // namespace StyleReference
