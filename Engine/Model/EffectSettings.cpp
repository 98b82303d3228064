#include "Engine/Model/EffectSettings.h"

#include "Engine/Model/ModelJson.h"
#include "Platform/Json.h"

#include <QJsonArray>

namespace {

QList<CurvePoint> readPoints(const JsonReader& r, const QString& key) {
  return r.objectListOr<CurvePoint>(key, &CurvePoint::fromJson);
}

}  // namespace

QJsonObject CurvePoint::toJson() const {
  return {{QStringLiteral("x"), x}, {QStringLiteral("y"), y}};
}

CurvePoint CurvePoint::fromJson(const JsonReader& r) {
  return {r.doubleOr(QStringLiteral("x"), 0), r.doubleOr(QStringLiteral("y"), 0)};
}

QJsonObject CurveSet::toJson() const {
  return {{QStringLiteral("master"), recordsToJson(master)},
          {QStringLiteral("red"), recordsToJson(red)},
          {QStringLiteral("green"), recordsToJson(green)},
          {QStringLiteral("blue"), recordsToJson(blue)}};
}

CurveSet CurveSet::fromJson(const JsonReader& r) {
  CurveSet c;
  c.master = readPoints(r, QStringLiteral("master"));
  c.red = readPoints(r, QStringLiteral("red"));
  c.green = readPoints(r, QStringLiteral("green"));
  c.blue = readPoints(r, QStringLiteral("blue"));
  return c;
}

QJsonObject HueShift::toJson() const {
  return {{QStringLiteral("centerHue"), centerHue},
          {QStringLiteral("range"), range},
          {QStringLiteral("hueDelta"), hueDelta},
          {QStringLiteral("satScale"), satScale},
          {QStringLiteral("lumScale"), lumScale}};
}

HueShift HueShift::fromJson(const JsonReader& r) {
  HueShift h;
  h.centerHue = r.doubleOr(QStringLiteral("centerHue"), 0);
  h.range = r.doubleOr(QStringLiteral("range"), 40);
  h.hueDelta = r.doubleOr(QStringLiteral("hueDelta"), 0);
  h.satScale = r.doubleOr(QStringLiteral("satScale"), 1);
  h.lumScale = r.doubleOr(QStringLiteral("lumScale"), 1);
  return h;
}

QJsonObject GrainSettings::toJson() const {
  return {{QStringLiteral("amount"), amount},
          {QStringLiteral("size"), size},
          {QStringLiteral("shadowBias"), shadowBias}};
}

GrainSettings GrainSettings::fromJson(const JsonReader& r) {
  GrainSettings g;
  g.amount = r.doubleOr(QStringLiteral("amount"), 30);
  g.size = r.doubleOr(QStringLiteral("size"), 1);
  g.shadowBias = r.doubleOr(QStringLiteral("shadowBias"), 60);
  return g;
}

QJsonObject GlowSettings::toJson() const {
  QJsonObject o{{QStringLiteral("threshold"), threshold},
                {QStringLiteral("radius"), radius},
                {QStringLiteral("strength"), strength}};
  if (tintHex) o.insert(QStringLiteral("tintHex"), *tintHex);
  return o;
}

GlowSettings GlowSettings::fromJson(const JsonReader& r) {
  GlowSettings g;
  g.threshold = r.doubleOr(QStringLiteral("threshold"), 75);
  g.radius = r.doubleOr(QStringLiteral("radius"), 24);
  g.strength = r.doubleOr(QStringLiteral("strength"), 40);
  g.tintHex = r.optionalString(QStringLiteral("tintHex"));
  return g;
}

QJsonObject VignetteSettings::toJson() const {
  return {{QStringLiteral("amount"), amount},
          {QStringLiteral("radius"), radius},
          {QStringLiteral("softness"), softness}};
}

VignetteSettings VignetteSettings::fromJson(const JsonReader& r) {
  VignetteSettings v;
  v.amount = r.doubleOr(QStringLiteral("amount"), 40);
  v.radius = r.doubleOr(QStringLiteral("radius"), 70);
  v.softness = r.doubleOr(QStringLiteral("softness"), 50);
  return v;
}

QJsonObject ChromaAbSettings::toJson() const {
  return {{QStringLiteral("strength"), strength}, {QStringLiteral("cornerOnly"), cornerOnly}};
}

ChromaAbSettings ChromaAbSettings::fromJson(const JsonReader& r) {
  ChromaAbSettings c;
  c.strength = r.doubleOr(QStringLiteral("strength"), 6);
  c.cornerOnly = r.boolOr(QStringLiteral("cornerOnly"), true);
  return c;
}
