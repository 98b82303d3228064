// The JSON form of the measurement records: keys equal to the field names,
// optional fields written only when present, every other key required when
// reading. Numbers that are not finite are written as 0.

#include "Engine/Measure/Measure.h"

#include "Platform/Json.h"

#include <QJsonArray>

#include <cmath>

namespace Measure {

namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }

QJsonArray numbers(const QList<double>& values) {
  QJsonArray out;
  for (double v : values) out.append(finite(v));
  return out;
}

QList<double> requireNumbers(const JsonReader& r, const QString& key) {
  if (!r.has(key)) r.fail(key, QStringLiteral("missing required key"));
  return r.listOr<double>(
      key, [](const QJsonValue& v, const QString& path) { return jsonDouble(v, path); });
}

}  // namespace

QJsonObject Histogram::toJson() const {
  return {{QStringLiteral("luma"), numbers(luma)},
          {QStringLiteral("red"), numbers(red)},
          {QStringLiteral("green"), numbers(green)},
          {QStringLiteral("blue"), numbers(blue)}};
}

Histogram Histogram::fromJson(const JsonReader& r) {
  return {requireNumbers(r, QStringLiteral("luma")), requireNumbers(r, QStringLiteral("red")),
          requireNumbers(r, QStringLiteral("green")), requireNumbers(r, QStringLiteral("blue"))};
}

QJsonObject FrameMeasurement::toJson() const {
  return {{QStringLiteral("timeSeconds"), finite(timeSeconds)},
          {QStringLiteral("ire"), finite(ire)},
          {QStringLiteral("meanLuma"), finite(meanLuma)},
          {QStringLiteral("meanRed"), finite(meanRed)},
          {QStringLiteral("meanGreen"), finite(meanGreen)},
          {QStringLiteral("meanBlue"), finite(meanBlue)},
          {QStringLiteral("saturation"), finite(saturation)},
          {QStringLiteral("clippedHighPct"), finite(clippedHighPct)},
          {QStringLiteral("clippedLowPct"), finite(clippedLowPct)},
          {QStringLiteral("histogram"), histogram.toJson()},
          {QStringLiteral("note"), note}};
}

FrameMeasurement FrameMeasurement::fromJson(const JsonReader& r) {
  FrameMeasurement m;
  m.timeSeconds = r.requireDouble(QStringLiteral("timeSeconds"));
  m.ire = r.requireDouble(QStringLiteral("ire"));
  m.meanLuma = r.requireDouble(QStringLiteral("meanLuma"));
  m.meanRed = r.requireDouble(QStringLiteral("meanRed"));
  m.meanGreen = r.requireDouble(QStringLiteral("meanGreen"));
  m.meanBlue = r.requireDouble(QStringLiteral("meanBlue"));
  m.saturation = r.requireDouble(QStringLiteral("saturation"));
  m.clippedHighPct = r.requireDouble(QStringLiteral("clippedHighPct"));
  m.clippedLowPct = r.requireDouble(QStringLiteral("clippedLowPct"));
  m.histogram = Histogram::fromJson(r.requireObject(QStringLiteral("histogram")));
  m.note = r.requireString(QStringLiteral("note"));
  return m;
}

QJsonObject AudioLevels::toJson() const {
  return {{QStringLiteral("speechDb"), finite(speechDb)},
          {QStringLiteral("floorDb"), finite(floorDb)},
          {QStringLiteral("peakDb"), finite(peakDb)},
          {QStringLiteral("rmsDb"), finite(rmsDb)},
          {QStringLiteral("snrDb"), finite(snrDb)},
          {QStringLiteral("durationSec"), finite(durationSec)}};
}

AudioLevels AudioLevels::fromJson(const JsonReader& r) {
  AudioLevels l;
  l.speechDb = r.requireDouble(QStringLiteral("speechDb"));
  l.floorDb = r.requireDouble(QStringLiteral("floorDb"));
  l.peakDb = r.requireDouble(QStringLiteral("peakDb"));
  l.rmsDb = r.requireDouble(QStringLiteral("rmsDb"));
  l.snrDb = r.requireDouble(QStringLiteral("snrDb"));
  l.durationSec = r.requireDouble(QStringLiteral("durationSec"));
  return l;
}

QJsonObject Voice::toJson() const {
  return {{QStringLiteral("name"), name},
          {QStringLiteral("itemId"), itemId},
          {QStringLiteral("startSec"), finite(startSec)},
          {QStringLiteral("durationSec"), finite(durationSec)},
          {QStringLiteral("speechDb"), finite(speechDb)},
          {QStringLiteral("floorDb"), finite(floorDb)},
          {QStringLiteral("isMuted"), isMuted},
          {QStringLiteral("isBed"), isBed}};
}

Voice Voice::fromJson(const JsonReader& r) {
  Voice v;
  v.name = r.requireString(QStringLiteral("name"));
  v.itemId = r.requireString(QStringLiteral("itemId"));
  v.startSec = r.requireDouble(QStringLiteral("startSec"));
  v.durationSec = r.requireDouble(QStringLiteral("durationSec"));
  v.speechDb = r.requireDouble(QStringLiteral("speechDb"));
  v.floorDb = r.requireDouble(QStringLiteral("floorDb"));
  v.isMuted = r.requireBool(QStringLiteral("isMuted"));
  v.isBed = r.requireBool(QStringLiteral("isBed"));
  return v;
}

QJsonObject MixReport::toJson() const {
  QJsonArray list;
  for (const Voice& v : voices) list.append(v.toJson());
  QJsonObject o{{QStringLiteral("fromSec"), finite(fromSec)},
                {QStringLiteral("toSec"), finite(toSec)},
                {QStringLiteral("voices"), list},
                {QStringLiteral("verdict"), verdict}};
  if (foregroundDb) o.insert(QStringLiteral("foregroundDb"), finite(*foregroundDb));
  if (bedDb) o.insert(QStringLiteral("bedDb"), finite(*bedDb));
  if (separationDb) o.insert(QStringLiteral("separationDb"), finite(*separationDb));
  return o;
}

MixReport MixReport::fromJson(const JsonReader& r) {
  MixReport m;
  m.fromSec = r.requireDouble(QStringLiteral("fromSec"));
  m.toSec = r.requireDouble(QStringLiteral("toSec"));
  if (!r.has(QStringLiteral("voices")))
    r.fail(QStringLiteral("voices"), QStringLiteral("missing required key"));
  m.voices = r.objectListOr<Voice>(QStringLiteral("voices"), &Voice::fromJson);
  m.foregroundDb = r.optionalDouble(QStringLiteral("foregroundDb"));
  m.bedDb = r.optionalDouble(QStringLiteral("bedDb"));
  m.separationDb = r.optionalDouble(QStringLiteral("separationDb"));
  m.verdict = r.requireString(QStringLiteral("verdict"));
  return m;
}

}  // namespace Measure
