#include "Engine/MeasureRecords/Typography.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject TypeLook::toJson() const {
  QJsonObject o{
      {QStringLiteral("colorHex"), colorHex},       {QStringLiteral("uppercase"), uppercase},
      {QStringLiteral("weightClass"), weightClass}, {QStringLiteral("widthClass"), widthClass},
      {QStringLiteral("heightFrac"), heightFrac},   {QStringLiteral("y"), y},
      {QStringLiteral("sampleText"), sampleText}};
  Strict::putIfSet(o, "backgroundHex", backgroundHex);
  return o;
}

std::optional<TypeLook> TypeLook::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::typeLook(reader); }, failure);
}

QJsonObject TextSystem::toJson() const {
  QJsonObject o{{QStringLiteral("role"), role},
                {QStringLiteral("colorHex"), colorHex},
                {QStringLiteral("uppercase"), uppercase},
                {QStringLiteral("weightClass"), weightClass},
                {QStringLiteral("widthClass"), widthClass},
                {QStringLiteral("heightFrac"), heightFrac},
                {QStringLiteral("y"), y},
                {QStringLiteral("appearances"), appearances},
                {QStringLiteral("meanHoldSeconds"), meanHoldSeconds},
                {QStringLiteral("coverage"), coverage},
                {QStringLiteral("meanWords"), meanWords},
                {QStringLiteral("samples"), QJsonArray::fromStringList(samples)}};
  Strict::putIfSet(o, "backgroundHex", backgroundHex);
  if (fontMatches) o.insert(QStringLiteral("fontMatches"), Strict::recordsJson(*fontMatches));
  Strict::putIfSet(o, "specimenPath", specimenPath);
  return o;
}

std::optional<TextSystem> TextSystem::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::textSystem(reader); }, failure);
}

QJsonObject Typography::toJson() const {
  QJsonObject o{{QStringLiteral("coverage"), coverage},
                {QStringLiteral("meanLineHeight"), meanLineHeight},
                {QStringLiteral("meanY"), meanY},
                {QStringLiteral("upperCaseRatio"), upperCaseRatio},
                {QStringLiteral("sampleStrings"), QJsonArray::fromStringList(sampleStrings)}};
  Strict::putIfSet(o, "persistence", persistence);
  Strict::putIfSet(o, "denseTextRatio", denseTextRatio);
  if (look) o.insert(QStringLiteral("look"), look->toJson());
  if (systems) o.insert(QStringLiteral("systems"), Strict::recordsJson(*systems));
  return o;
}

std::optional<Typography> Typography::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::typography(reader); }, failure);
}

namespace Strict {

TypeLook typeLook(const JsonReader& r) {
  TypeLook t;
  t.colorHex = r.requireString(QStringLiteral("colorHex"));
  t.backgroundHex = r.optionalString(QStringLiteral("backgroundHex"));
  t.uppercase = r.requireBool(QStringLiteral("uppercase"));
  t.weightClass = r.requireInt(QStringLiteral("weightClass"));
  t.widthClass = r.requireInt(QStringLiteral("widthClass"));
  t.heightFrac = r.requireDouble(QStringLiteral("heightFrac"));
  t.y = r.requireDouble(QStringLiteral("y"));
  t.sampleText = r.requireString(QStringLiteral("sampleText"));
  return t;
}

TextSystem textSystem(const JsonReader& r) {
  TextSystem s;
  s.role = r.requireString(QStringLiteral("role"));
  s.colorHex = r.requireString(QStringLiteral("colorHex"));
  s.backgroundHex = r.optionalString(QStringLiteral("backgroundHex"));
  s.uppercase = r.requireBool(QStringLiteral("uppercase"));
  s.weightClass = r.requireInt(QStringLiteral("weightClass"));
  s.widthClass = r.requireInt(QStringLiteral("widthClass"));
  s.heightFrac = r.requireDouble(QStringLiteral("heightFrac"));
  s.y = r.requireDouble(QStringLiteral("y"));
  s.appearances = r.requireInt(QStringLiteral("appearances"));
  s.meanHoldSeconds = r.requireDouble(QStringLiteral("meanHoldSeconds"));
  s.coverage = r.requireDouble(QStringLiteral("coverage"));
  s.meanWords = r.requireDouble(QStringLiteral("meanWords"));
  s.samples = strings(r, QStringLiteral("samples"));
  s.fontMatches = optionalRecords(r, QStringLiteral("fontMatches"), &fontCandidate);
  s.specimenPath = r.optionalString(QStringLiteral("specimenPath"));
  return s;
}

Typography typography(const JsonReader& r) {
  Typography t;
  t.coverage = r.requireDouble(QStringLiteral("coverage"));
  t.meanLineHeight = r.requireDouble(QStringLiteral("meanLineHeight"));
  t.meanY = r.requireDouble(QStringLiteral("meanY"));
  t.upperCaseRatio = r.requireDouble(QStringLiteral("upperCaseRatio"));
  t.sampleStrings = strings(r, QStringLiteral("sampleStrings"));
  t.persistence = r.optionalDouble(QStringLiteral("persistence"));
  t.denseTextRatio = r.optionalDouble(QStringLiteral("denseTextRatio"));
  t.look = optionalRecord(r, QStringLiteral("look"), &typeLook);
  t.systems = optionalRecords(r, QStringLiteral("systems"), &textSystem);
  return t;
}

}  // namespace Strict

}  // namespace StyleReference
