#include "Engine/Model/MotionSurface.h"

#include "Engine/Model/MotionJson.h"

QJsonObject MotionSurface::toJson() const {
  QJsonObject o;
  MotionJson::putOptional(o, QStringLiteral("grain"), grain);
  MotionJson::putOptional(o, QStringLiteral("glow"), glow);
  MotionJson::putOptional(o, QStringLiteral("glowRadius"), glowRadius);
  return o;
}

MotionSurface MotionSurface::fromJson(const JsonReader& r) {
  MotionSurface s;
  s.grain = r.optionalDouble(QStringLiteral("grain"));
  s.glow = r.optionalDouble(QStringLiteral("glow"));
  s.glowRadius = r.optionalDouble(QStringLiteral("glowRadius"));
  return s;
}
