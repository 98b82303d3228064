#include "Engine/Model/ClipTransform.h"

#include "Platform/Json.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace {

double easedFraction(const QString& easing, double u) {
  if (easing == QLatin1String("linear")) return u;
  if (easing == QLatin1String("easeIn")) return u * u;
  if (easing == QLatin1String("easeOut")) return 1 - (1 - u) * (1 - u);
  if (u < 0.5) return 2 * u * u;
  const double v = 2 - 2 * u;
  return 1 - v * v / 2;
}

double lerp(double a, double b, double u) { return a + u * (b - a); }

}  // namespace

QJsonObject ClipTransform::Ramp::toJson() const {
  return QJsonObject{{QStringLiteral("toScale"), toScale}, {QStringLiteral("toX"), toX},
                     {QStringLiteral("toY"), toY},         {QStringLiteral("startSec"), startSec},
                     {QStringLiteral("endSec"), endSec},   {QStringLiteral("easing"), easing}};
}

ClipTransform::Ramp ClipTransform::Ramp::fromJson(const JsonReader& r) {
  Ramp ramp;
  ramp.toScale = r.doubleOr(QStringLiteral("toScale"), 1);
  ramp.toX = r.doubleOr(QStringLiteral("toX"), 0);
  ramp.toY = r.doubleOr(QStringLiteral("toY"), 0);
  ramp.startSec = r.doubleOr(QStringLiteral("startSec"), 0);
  ramp.endSec = r.doubleOr(QStringLiteral("endSec"), 1);
  ramp.easing = r.stringOr(QStringLiteral("easing"), QStringLiteral("easeInOut"));
  return ramp;
}

QJsonObject ClipTransform::Keyframe::toJson() const {
  return QJsonObject{{QStringLiteral("t"), t},
                     {QStringLiteral("scale"), scale},
                     {QStringLiteral("x"), x},
                     {QStringLiteral("y"), y}};
}

ClipTransform::Keyframe ClipTransform::Keyframe::fromJson(const JsonReader& r) {
  Keyframe k;
  k.t = r.doubleOr(QStringLiteral("t"), 0);
  k.scale = r.doubleOr(QStringLiteral("scale"), 1);
  k.x = r.doubleOr(QStringLiteral("x"), 0);
  k.y = r.doubleOr(QStringLiteral("y"), 0);
  return k;
}

bool ClipTransform::isIdentity() const {
  constexpr double eps = 0.0001;
  return !ramp && !keyframes && std::abs(scale - 1) < eps && std::abs(x) < eps &&
         std::abs(y) < eps && std::abs(rotateDeg) < eps && !flipH && !flipV;
}

ClipTransform::Resolved ClipTransform::resolved(double s) const {
  if (keyframes && !keyframes->isEmpty()) {
    const QList<Keyframe>& k = *keyframes;
    const Keyframe& first = k.front();
    if (k.size() == 1 || s <= first.t) return {first.scale, first.x, first.y};
    for (qsizetype i = 0; i + 1 < k.size(); ++i) {
      const Keyframe& a = k[i];
      const Keyframe& b = k[i + 1];
      if (a.t <= s && s <= b.t) {
        const double span = b.t - a.t;
        const double u = span > 0 ? (s - a.t) / span : 1;
        return {lerp(a.scale, b.scale, u), lerp(a.x, b.x, u), lerp(a.y, b.y, u)};
      }
    }
    const Keyframe& last = k.back();
    return {last.scale, last.x, last.y};
  }
  if (ramp) {
    const Ramp& r = *ramp;
    double u;
    if (r.endSec - r.startSec > 0) {
      u = (s - r.startSec) / (r.endSec - r.startSec);
      u = std::isnan(u) ? 0 : std::clamp(u, 0.0, 1.0);
    } else {
      u = s >= r.endSec ? 1 : 0;
    }
    const double e = easedFraction(r.easing, u);
    return {lerp(scale, r.toScale, e), lerp(x, r.toX, e), lerp(y, r.toY, e)};
  }
  return {scale, x, y};
}

QJsonObject ClipTransform::toJson() const {
  QJsonObject o{{QStringLiteral("scale"), scale}, {QStringLiteral("x"), x},
                {QStringLiteral("y"), y},         {QStringLiteral("rotateDeg"), rotateDeg},
                {QStringLiteral("flipH"), flipH}, {QStringLiteral("flipV"), flipV}};
  if (ramp) o.insert(QStringLiteral("ramp"), ramp->toJson());
  if (keyframes) {
    QJsonArray a;
    for (const Keyframe& k : *keyframes) a.append(k.toJson());
    o.insert(QStringLiteral("keyframes"), a);
  }
  return o;
}

ClipTransform ClipTransform::fromJson(const JsonReader& r) {
  ClipTransform t;
  t.scale = r.doubleOr(QStringLiteral("scale"), 1);
  t.x = r.doubleOr(QStringLiteral("x"), 0);
  t.y = r.doubleOr(QStringLiteral("y"), 0);
  t.rotateDeg = r.doubleOr(QStringLiteral("rotateDeg"), 0);
  t.flipH = r.boolOr(QStringLiteral("flipH"), false);
  t.flipV = r.boolOr(QStringLiteral("flipV"), false);
  if (const auto ramp = r.optionalObject(QStringLiteral("ramp"))) t.ramp = Ramp::fromJson(*ramp);
  try {
    QList<Keyframe> keys =
        r.objectListOr<Keyframe>(QStringLiteral("keyframes"), &Keyframe::fromJson);
    if (!keys.isEmpty()) t.keyframes = std::move(keys);
  } catch (const JsonDecodeError&) {
    // An unreadable keyframe list is dropped; the rest of the transform stands.
  }
  return t;
}
