#include "Engine/MeasureRecords/Measurements.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject Measurements::toJson() const {
  QJsonObject o{{QStringLiteral("sourceName"), sourceName},
                {QStringLiteral("durationSeconds"), durationSeconds},
                {QStringLiteral("isStill"), isStill},
                {QStringLiteral("colour"), colour.toJson()},
                {QStringLiteral("typography"), typography.toJson()},
                {QStringLiteral("music"), music.toJson()},
                {QStringLiteral("shots"), Strict::recordsJson(shots)}};
  if (pacing) o.insert(QStringLiteral("pacing"), pacing->toJson());
  if (motion) o.insert(QStringLiteral("motion"), motion->toJson());
  if (framing) o.insert(QStringLiteral("framing"), framing->toJson());
  if (format) o.insert(QStringLiteral("format"), rawValue(*format));
  if (sound) o.insert(QStringLiteral("sound"), sound->toJson());
  if (speech) o.insert(QStringLiteral("speech"), speech->toJson());
  if (shotMap) o.insert(QStringLiteral("shotMap"), shotMap->toJson());
  Strict::putIfSet(o, "samplingNote", samplingNote);
  return o;
}

std::optional<Measurements> Measurements::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::measurements(reader); }, failure);
}

ReferenceError::ReferenceError(QString file, const QString& why)
    : QorError(Kind::readFailed, why.isEmpty() ? QStringLiteral("Couldn't read ") + file +
                                                     QStringLiteral(" as video or an image.")
                                               : why),
      name(std::move(file)) {}

namespace Strict {

Measurements measurements(const JsonReader& r) {
  Measurements m;
  m.sourceName = r.requireString(QStringLiteral("sourceName"));
  m.durationSeconds = r.requireDouble(QStringLiteral("durationSeconds"));
  m.isStill = r.requireBool(QStringLiteral("isStill"));
  m.pacing = optionalRecord(r, QStringLiteral("pacing"), &pacing);
  m.colour = record(r, QStringLiteral("colour"), &colour);
  m.typography = record(r, QStringLiteral("typography"), &typography);
  m.music = record(r, QStringLiteral("music"), &music);
  m.shots = records(r, QStringLiteral("shots"), &shot);
  m.motion = optionalRecord(r, QStringLiteral("motion"), &motion);
  m.framing = optionalRecord(r, QStringLiteral("framing"), &framing);
  m.format = optionalEnumeration(r, QStringLiteral("format"), &formatFromRaw);
  m.sound = optionalRecord(r, QStringLiteral("sound"), &soundDesign);
  m.speech = optionalRecord(r, QStringLiteral("speech"), &speech);
  m.shotMap = optionalRecord(r, QStringLiteral("shotMap"), &shotMap);
  m.samplingNote = r.optionalString(QStringLiteral("samplingNote"));
  return m;
}

}  // namespace Strict

}  // namespace StyleReference
