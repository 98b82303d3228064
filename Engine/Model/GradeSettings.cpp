#include "Engine/Model/GradeSettings.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char*, 7> kLogRawValues = {"vlog",  "slog3", "clog3", "logC3",
                                                      "logC4", "nlog",  "dlog"};

QJsonArray wheelToJson(const ColorWheels::Wheel& w) { return QJsonArray{w[0], w[1], w[2]}; }

ColorWheels::Wheel wheelFromJson(const QJsonValue& v) {
  const ColorWheels::Wheel zero{0, 0, 0};
  if (!v.isArray()) return zero;
  const QJsonArray a = v.toArray();
  if (a.size() != 3) return zero;
  ColorWheels::Wheel out{};
  for (qsizetype i = 0; i < 3; ++i) {
    if (!a.at(i).isDouble()) return zero;
    out[static_cast<size_t>(i)] = a.at(i).toDouble();
  }
  return out;
}

}  // namespace

QString cameraLogRawValue(CameraLog log) {
  return QLatin1String(kLogRawValues[static_cast<size_t>(log)]);
}

std::optional<CameraLog> cameraLogFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kLogRawValues, raw)) return static_cast<CameraLog>(*i);
  return std::nullopt;
}

ColorWheels::Wheel ColorWheels::offset(double r, double g, double b, double amount) {
  const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  const Wheel d{r - luma, g - luma, b - luma};
  const double m = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
  // Written so that a NaN colour also gives no offset.
  if (!(m > 0.0001)) return {0, 0, 0};
  Wheel out{};
  for (size_t i = 0; i < 3; ++i) out[i] = std::clamp(d[i] / m * amount, -100.0, 100.0);
  return out;
}

QJsonObject ColorWheels::toJson() const {
  return QJsonObject{{QStringLiteral("shadows"), wheelToJson(shadows)},
                     {QStringLiteral("midtones"), wheelToJson(midtones)},
                     {QStringLiteral("highlights"), wheelToJson(highlights)}};
}

ColorWheels ColorWheels::fromJson(const JsonReader& reader) {
  ColorWheels w;
  w.shadows = wheelFromJson(reader.value(QStringLiteral("shadows")));
  w.midtones = wheelFromJson(reader.value(QStringLiteral("midtones")));
  w.highlights = wheelFromJson(reader.value(QStringLiteral("highlights")));
  return w;
}

bool GradeSettings::isNeutral() const {
  for (double v : {exposure, contrast, saturation, temperature, tint, lift, gamma, gain})
    if (!(v == 0)) return false;
  if (lutName && !(lutMix == 0)) return false;
  for (const auto* wheel : {&wheels.shadows, &wheels.midtones, &wheels.highlights})
    for (double c : *wheel)
      if (!(c == 0)) return false;
  return !input.has_value();
}

QJsonObject GradeSettings::toJson() const {
  QJsonObject o{{QStringLiteral("exposure"), exposure},
                {QStringLiteral("contrast"), contrast},
                {QStringLiteral("saturation"), saturation},
                {QStringLiteral("temperature"), temperature},
                {QStringLiteral("tint"), tint},
                {QStringLiteral("lift"), lift},
                {QStringLiteral("gamma"), gamma},
                {QStringLiteral("gain"), gain},
                {QStringLiteral("lutMix"), lutMix},
                {QStringLiteral("wheels"), wheels.toJson()},
                {QStringLiteral("skinProtect"), skinProtect}};
  if (lutName) o.insert(QStringLiteral("lutName"), *lutName);
  if (input) o.insert(QStringLiteral("input"), cameraLogRawValue(*input));
  return o;
}

GradeSettings GradeSettings::fromJson(const JsonReader& r) {
  GradeSettings g;
  g.exposure = r.doubleOr(QStringLiteral("exposure"), 0);
  g.contrast = r.doubleOr(QStringLiteral("contrast"), 0);
  g.saturation = r.doubleOr(QStringLiteral("saturation"), 0);
  g.temperature = r.doubleOr(QStringLiteral("temperature"), 0);
  g.tint = r.doubleOr(QStringLiteral("tint"), 0);
  g.lift = r.doubleOr(QStringLiteral("lift"), 0);
  g.gamma = r.doubleOr(QStringLiteral("gamma"), 0);
  g.gain = r.doubleOr(QStringLiteral("gain"), 0);
  g.lutName = r.optionalString(QStringLiteral("lutName"));
  g.lutMix = r.doubleOr(QStringLiteral("lutMix"), 100);
  if (const auto wheels = r.optionalObject(QStringLiteral("wheels")))
    g.wheels = ColorWheels::fromJson(*wheels);
  g.skinProtect = r.doubleOr(QStringLiteral("skinProtect"), 0);
  const QJsonValue input = r.value(QStringLiteral("input"));
  if (input.isString()) g.input = cameraLogFromRawValue(input.toString());
  return g;
}
