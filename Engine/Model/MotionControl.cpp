#include "Engine/Model/MotionControl.h"

#include "Engine/Model/ModelJson.h"
#include "Engine/Model/MotionJson.h"

#include <QUuid>

using MotionJson::putOptional;

QJsonObject MotionControl::Target::toJson() const {
  QJsonObject o;
  putOptional(o, QStringLiteral("layerIndex"), layerIndex);
  putOptional(o, QStringLiteral("path"), path);
  o.insert(QStringLiteral("field"), field);
  return o;
}

MotionControl::Target MotionControl::Target::fromJson(const JsonReader& r) {
  Target t;
  t.layerIndex = MotionJson::optionalInt(r, QStringLiteral("layerIndex"));
  t.path = MotionJson::optionalInts(r, QStringLiteral("path"));
  t.field = r.requireString(QStringLiteral("field"));
  return t;
}

QJsonObject MotionControl::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("id"), id);
  o.insert(QStringLiteral("label"), label);
  o.insert(QStringLiteral("type"), type);
  o.insert(QStringLiteral("min"), min);
  o.insert(QStringLiteral("max"), max);
  putOptional(o, QStringLiteral("step"), step);
  putOptional(o, QStringLiteral("options"), options);
  putOptional(o, QStringLiteral("numberValue"), numberValue);
  putOptional(o, QStringLiteral("stringValue"), stringValue);
  o.insert(QStringLiteral("targets"), recordsToJson(targets));
  putOptional(o, QStringLiteral("neutralNumber"), neutralNumber);
  return o;
}

MotionControl MotionControl::fromJson(const JsonReader& r) {
  MotionControl c;
  const QString idKey = QStringLiteral("id");
  c.id = r.has(idKey) ? r.requireString(idKey) : uuidText(QUuid::createUuid());
  c.label = r.requireString(QStringLiteral("label"));
  c.type = r.stringOr(QStringLiteral("type"), c.type);
  c.min = r.doubleOr(QStringLiteral("min"), c.min);
  c.max = r.doubleOr(QStringLiteral("max"), c.max);
  c.step = r.optionalDouble(QStringLiteral("step"));
  c.options = MotionJson::optionalStrings(r, QStringLiteral("options"));
  c.numberValue = r.optionalDouble(QStringLiteral("numberValue"));
  c.stringValue = r.optionalString(QStringLiteral("stringValue"));
  c.targets = MotionJson::objectList<Target>(r, QStringLiteral("targets"));
  c.neutralNumber = c.numberValue;
  return c;
}
