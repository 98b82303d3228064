#include "Engine/Model/MotionAnimation.h"

#include "Engine/Model/MotionJson.h"

namespace {

const QStringList& propertyNames() {
  static const QStringList names{
      QStringLiteral("x"),         QStringLiteral("y"),        QStringLiteral("scale"),
      QStringLiteral("rotation"),  QStringLiteral("opacity"),  QStringLiteral("scaleX"),
      QStringLiteral("scaleY"),    QStringLiteral("reveal"),   QStringLiteral("blur"),
      QStringLiteral("width"),     QStringLiteral("height"),   QStringLiteral("trim"),
      QStringLiteral("rotationY"), QStringLiteral("rotationX")};
  return names;
}

const QStringList& easingNames() {
  static const QStringList names{
      QStringLiteral("linear"),    QStringLiteral("easeIn"), QStringLiteral("easeOut"),
      QStringLiteral("easeInOut"), QStringLiteral("spring"), QStringLiteral("bezier"),
      QStringLiteral("expoOut"),   QStringLiteral("expoIn"), QStringLiteral("slam"),
      QStringLiteral("overshoot"), QStringLiteral("whip")};
  return names;
}

}  // namespace

QString motionPropertyName(MotionAnimation::Property property) {
  return propertyNames().at(int(property));
}

std::optional<MotionAnimation::Property> motionPropertyFromName(const QString& name) {
  const qsizetype i = propertyNames().indexOf(name);
  if (i < 0) return std::nullopt;
  return MotionAnimation::Property(i);
}

QString motionEasingName(MotionAnimation::Easing easing) { return easingNames().at(int(easing)); }

std::optional<MotionAnimation::Easing> motionEasingFromName(const QString& name) {
  const qsizetype i = easingNames().indexOf(name);
  if (i < 0) return std::nullopt;
  return MotionAnimation::Easing(i);
}

std::optional<MotionAnimation::Easing> readMotionEasing(const JsonReader& reader,
                                                        const QString& key) {
  const std::optional<int> i = MotionJson::readCaseName(reader, key, easingNames());
  if (!i) return std::nullopt;
  return MotionAnimation::Easing(*i);
}

QJsonObject MotionAnimation::toJson() const {
  using MotionJson::putOptional;
  QJsonObject o;
  o.insert(QStringLiteral("property"), motionPropertyName(property));
  o.insert(QStringLiteral("from"), from);
  o.insert(QStringLiteral("to"), to);
  o.insert(QStringLiteral("startSec"), startSec);
  o.insert(QStringLiteral("endSec"), endSec);
  o.insert(QStringLiteral("easing"), motionEasingName(easing));
  putOptional(o, QStringLiteral("bez"), bez);
  putOptional(o, QStringLiteral("springDamping"), springDamping);
  putOptional(o, QStringLiteral("springStiffness"), springStiffness);
  putOptional(o, QStringLiteral("overshootBy"), overshootBy);
  o.insert(QStringLiteral("loop"), loop);
  o.insert(QStringLiteral("pingPong"), pingPong);
  putOptional(o, QStringLiteral("wiggleHz"), wiggleHz);
  putOptional(o, QStringLiteral("wiggleAmount"), wiggleAmount);
  return o;
}

MotionAnimation MotionAnimation::fromJson(const JsonReader& r) {
  MotionAnimation a;
  const QString propertyKey = QStringLiteral("property");
  const std::optional<int> p = MotionJson::readCaseName(r, propertyKey, propertyNames());
  if (!p) r.fail(propertyKey, QStringLiteral("missing required key"));
  a.property = Property(*p);
  a.from = r.requireDouble(QStringLiteral("from"));
  a.to = r.requireDouble(QStringLiteral("to"));
  a.startSec = r.doubleOr(QStringLiteral("startSec"), 0);
  a.endSec = r.requireDouble(QStringLiteral("endSec"));
  a.easing = readMotionEasing(r, QStringLiteral("easing")).value_or(Easing::easeInOut);
  a.bez = MotionJson::optionalDoubles(r, QStringLiteral("bez"));
  a.springDamping = r.optionalDouble(QStringLiteral("springDamping"));
  a.springStiffness = r.optionalDouble(QStringLiteral("springStiffness"));
  a.overshootBy = r.optionalDouble(QStringLiteral("overshootBy"));
  a.loop = r.boolOr(QStringLiteral("loop"), false);
  a.pingPong = r.boolOr(QStringLiteral("pingPong"), false);
  a.wiggleHz = r.optionalDouble(QStringLiteral("wiggleHz"));
  a.wiggleAmount = r.optionalDouble(QStringLiteral("wiggleAmount"));
  return a;
}
