#include "Engine/Model/MotionCamera.h"

#include "Engine/Model/MotionJson.h"

QJsonObject MotionCamera::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("animations"), recordsToJson(animations));
  o.insert(QStringLiteral("x"), x);
  o.insert(QStringLiteral("y"), y);
  o.insert(QStringLiteral("scale"), scale);
  o.insert(QStringLiteral("rotationDeg"), rotationDeg);
  return o;
}

MotionCamera MotionCamera::fromJson(const JsonReader& r) {
  MotionCamera c;
  c.animations = MotionJson::objectList<MotionAnimation>(r, QStringLiteral("animations"));
  c.x = r.doubleOr(QStringLiteral("x"), c.x);
  c.y = r.doubleOr(QStringLiteral("y"), c.y);
  c.scale = r.doubleOr(QStringLiteral("scale"), c.scale);
  c.rotationDeg = r.doubleOr(QStringLiteral("rotationDeg"), c.rotationDeg);
  return c;
}
