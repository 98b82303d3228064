#pragma once
// A virtual camera every layer of a motion document rides, scaled by each
// layer's `depth`. Its ramps use the properties x, y, scale and rotation.

#include "Engine/Model/MotionAnimation.h"

#include <QJsonObject>
#include <QList>

class JsonReader;

struct MotionCamera {
  QList<MotionAnimation> animations;
  double x = 0;  // pan, frame fractions
  double y = 0;
  double scale = 1;        // push
  double rotationDeg = 0;  // roll

  bool operator==(const MotionCamera&) const = default;

  QJsonObject toJson() const;
  static MotionCamera fromJson(const JsonReader& reader);
};
