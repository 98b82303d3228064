#include "Engine/Model/MotionSpec.h"

#include "Engine/Model/MotionJson.h"

namespace {

void shiftAnimations(QList<MotionAnimation>& animations, double seconds) {
  for (MotionAnimation& a : animations) {
    a.startSec -= seconds;
    a.endSec -= seconds;
  }
}

}  // namespace

void MotionSpec::shiftClock(double seconds) {
  for (MotionLayer& top : layers) {
    top.mutateAll([seconds](MotionLayer& layer) {
      shiftAnimations(layer.animations, seconds);
      if (!layer.unit) return;
      layer.unitStartSec -= seconds;
      if (layer.unitTimes)
        for (double& t : *layer.unitTimes) t -= seconds;
    });
  }
  if (camera) shiftAnimations(camera->animations, seconds);
}

QJsonObject MotionSpec::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("durationSeconds"), durationSeconds);
  o.insert(QStringLiteral("background"), background);
  o.insert(QStringLiteral("layers"), recordsToJson(layers));
  o.insert(QStringLiteral("controls"), recordsToJson(controls));
  if (camera) o.insert(QStringLiteral("camera"), camera->toJson());
  if (surface) o.insert(QStringLiteral("surface"), surface->toJson());
  o.insert(QStringLiteral("persistent"), persistent);
  return o;
}

MotionSpec MotionSpec::fromJson(const JsonReader& r) {
  MotionSpec s;
  s.durationSeconds = r.doubleOr(QStringLiteral("durationSeconds"), s.durationSeconds);
  s.background = r.stringOr(QStringLiteral("background"), s.background);
  s.layers = MotionJson::objectList<MotionLayer>(r, QStringLiteral("layers"));
  s.controls = MotionJson::objectList<MotionControl>(r, QStringLiteral("controls"));
  if (const auto camera = r.optionalObject(QStringLiteral("camera")))
    s.camera = MotionCamera::fromJson(*camera);
  if (const auto surface = r.optionalObject(QStringLiteral("surface")))
    s.surface = MotionSurface::fromJson(*surface);
  s.persistent = r.boolOr(QStringLiteral("persistent"), s.persistent);
  return s;
}
