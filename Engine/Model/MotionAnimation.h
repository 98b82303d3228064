#pragma once
// One ramp of one property of a motion layer or of the camera: `from` at
// `startSec`, `to` at `endSec` (seconds on the holder's clock), shaped by
// `easing`. Values are stored as read; nothing checks one field against
// another (an `endSec` before `startSec` is kept).

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class JsonReader;

struct MotionAnimation {
  // JSON value = case name; declaration order is the stored order.
  enum class Property {
    x,
    y,
    scale,
    rotation,
    opacity,
    scaleX,
    scaleY,
    reveal,
    blur,
    width,
    height,
    trim,
    rotationY,
    rotationX
  };
  enum class Easing {
    linear,
    easeIn,
    easeOut,
    easeInOut,
    spring,
    bezier,
    expoOut,
    expoIn,
    slam,
    overshoot,
    whip
  };

  Property property = Property::x;
  double from = 0;
  double to = 0;
  double startSec = 0;
  double endSec = 0;
  Easing easing = Easing::easeInOut;
  std::optional<QList<double>> bez;  // x1, y1, x2, y2 for `bezier`
  std::optional<double> springDamping;
  std::optional<double> springStiffness;
  std::optional<double> overshootBy;  // fraction past the target for `overshoot`
  bool loop = false;
  bool pingPong = false;  // with `loop`: alternate cycles run backwards
  std::optional<double> wiggleHz;
  std::optional<double> wiggleAmount;  // in the property's units

  bool operator==(const MotionAnimation&) const = default;

  QJsonObject toJson() const;
  // Requires "property", "from", "to" and "endSec".
  static MotionAnimation fromJson(const JsonReader& reader);
};

QString motionPropertyName(MotionAnimation::Property property);
std::optional<MotionAnimation::Property> motionPropertyFromName(const QString& name);
QString motionEasingName(MotionAnimation::Easing easing);
std::optional<MotionAnimation::Easing> motionEasingFromName(const QString& name);

// Reads `key` as an easing name: missing or null gives nullopt; any other
// text or type throws JsonDecodeError.
std::optional<MotionAnimation::Easing> readMotionEasing(const JsonReader& reader,
                                                        const QString& key);
