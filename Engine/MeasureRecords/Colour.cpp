#include "Engine/MeasureRecords/Colour.h"

#include "Engine/MeasureRecords/StrictJson.h"

namespace StyleReference {

QJsonObject Tone::toJson() const {
  return {{QStringLiteral("shadows"), shadows},       {QStringLiteral("midtones"), midtones},
          {QStringLiteral("highlights"), highlights}, {QStringLiteral("blackPoint"), blackPoint},
          {QStringLiteral("whitePoint"), whitePoint}, {QStringLiteral("keyBalance"), keyBalance}};
}

std::optional<Tone> Tone::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::tone(reader); }, failure);
}

QJsonObject ColourContrast::toJson() const {
  return {{QStringLiteral("opposition"), opposition},
          {QStringLiteral("chromaticity"), chromaticity},
          {QStringLiteral("hues"), QJsonArray::fromStringList(hues)},
          {QStringLiteral("isDeliberate"), isDeliberate}};
}

std::optional<ColourContrast> ColourContrast::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::colourContrast(reader); }, failure);
}

QJsonObject Look::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("share"), share},
                {QStringLiteral("seconds"), Strict::numbers(seconds)},
                {QStringLiteral("read"), read.toJson()}};
  if (texture) o.insert(QStringLiteral("texture"), texture->toJson());
  return o;
}

std::optional<Look> Look::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::look(reader); }, failure);
}

QJsonObject Colour::toJson() const {
  QJsonObject o{{QStringLiteral("meanIRE"), meanIRE},
                {QStringLiteral("meanSaturation"), meanSaturation},
                {QStringLiteral("warmth"), warmth},
                {QStringLiteral("contrast"), contrast},
                {QStringLiteral("clippedHighPct"), clippedHighPct},
                {QStringLiteral("clippedLowPct"), clippedLowPct},
                {QStringLiteral("consistency"), consistency},
                {QStringLiteral("tone"), tone.toJson()},
                {QStringLiteral("palette"), QJsonArray::fromStringList(palette)},
                {QStringLiteral("colourContrast"), colourContrast.toJson()}};
  if (read) o.insert(QStringLiteral("read"), read->toJson());
  if (looks) o.insert(QStringLiteral("looks"), Strict::recordsJson(*looks));
  if (texture) o.insert(QStringLiteral("texture"), texture->toJson());
  return o;
}

std::optional<Colour> Colour::fromJson(const JsonReader& reader, QString* failure) {
  return Strict::guarded([&] { return Strict::colour(reader); }, failure);
}

namespace Strict {

Tone tone(const JsonReader& r) {
  Tone t;
  t.shadows = r.requireDouble(QStringLiteral("shadows"));
  t.midtones = r.requireDouble(QStringLiteral("midtones"));
  t.highlights = r.requireDouble(QStringLiteral("highlights"));
  t.blackPoint = r.requireDouble(QStringLiteral("blackPoint"));
  t.whitePoint = r.requireDouble(QStringLiteral("whitePoint"));
  t.keyBalance = r.requireDouble(QStringLiteral("keyBalance"));
  return t;
}

ColourContrast colourContrast(const JsonReader& r) {
  ColourContrast c;
  c.opposition = r.requireDouble(QStringLiteral("opposition"));
  c.chromaticity = r.requireDouble(QStringLiteral("chromaticity"));
  c.hues = strings(r, QStringLiteral("hues"));
  c.isDeliberate = r.requireBool(QStringLiteral("isDeliberate"));
  return c;
}

Look look(const JsonReader& r) {
  Look l;
  l.name = r.requireString(QStringLiteral("name"));
  l.share = r.requireDouble(QStringLiteral("share"));
  l.seconds = doubles(r, QStringLiteral("seconds"));
  l.read = record(r, QStringLiteral("read"), &colorRead);
  l.texture = optionalRecord(r, QStringLiteral("texture"), &textureRead);
  return l;
}

Colour colour(const JsonReader& r) {
  Colour c;
  c.meanIRE = r.requireDouble(QStringLiteral("meanIRE"));
  c.meanSaturation = r.requireDouble(QStringLiteral("meanSaturation"));
  c.warmth = r.requireDouble(QStringLiteral("warmth"));
  c.contrast = r.requireDouble(QStringLiteral("contrast"));
  c.clippedHighPct = r.requireDouble(QStringLiteral("clippedHighPct"));
  c.clippedLowPct = r.requireDouble(QStringLiteral("clippedLowPct"));
  c.consistency = r.requireDouble(QStringLiteral("consistency"));
  c.tone = record(r, QStringLiteral("tone"), &tone);
  c.palette = strings(r, QStringLiteral("palette"));
  c.colourContrast = record(r, QStringLiteral("colourContrast"), &colourContrast);
  c.read = optionalRecord(r, QStringLiteral("read"), &colorRead);
  c.looks = optionalRecords(r, QStringLiteral("looks"), &look);
  c.texture = optionalRecord(r, QStringLiteral("texture"), &textureRead);
  return c;
}

}  // namespace Strict

}  // namespace StyleReference
