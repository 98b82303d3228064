#include "Engine/MotionRenderer/MotionGeometry.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace MotionRenderer {

QPointF anchorPoint(const QString& anchor, const QRectF& b) {
  if (anchor == u"left") return {b.left(), b.center().y()};
  if (anchor == u"right") return {b.right(), b.center().y()};
  if (anchor == u"top") return {b.center().x(), b.top()};
  if (anchor == u"bottom") return {b.center().x(), b.bottom()};
  return b.center();
}

QPolygonF perspectiveCorners(const QRectF& e, double yaw, double pitch, double distance) {
  const double hw = e.width() / 2;
  const double hh = e.height() / 2;
  const double D = distance * e.width();
  const QPointF c = e.center();
  const double a = yaw * std::numbers::pi / 180;
  const double b = pitch * std::numbers::pi / 180;
  // Corners relative to the centre with y up, as the rule is written; the
  // projected y is turned back to y down at the end.
  const QPointF up[4] = {{-hw, hh}, {hw, hh}, {hw, -hh}, {-hw, -hh}};
  QPolygonF out;
  for (const QPointF& p : up) {
    const double x1 = p.x() * std::cos(a);
    const double z1 = -p.x() * std::sin(a);
    const double y2 = p.y() * std::cos(b) - z1 * std::sin(b);
    const double z2 = p.y() * std::sin(b) + z1 * std::cos(b);
    const double f = D / std::max(0.1 * D, D + z2);
    out << QPointF(c.x() + x1 * f, c.y() - y2 * f);
  }
  return out;
}

QTransform perspectived(const QRectF& e, double yaw, double pitch, double distance) {
  if (e.width() <= 1 || e.height() <= 1) return {};
  const QPolygonF from{e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
  QTransform t;
  if (!QTransform::quadToQuad(from, perspectiveCorners(e, yaw, pitch, distance), t)) return {};
  return t;
}

QTransform cameraTransform(const CameraPose& pose, double d, QSize canvas) {
  const double W = canvas.width();
  const double H = canvas.height();
  const double s = std::pow(std::max(pose.scale, 0.01), d);
  const double deg = pose.rotation * d;
  QTransform t = QTransform::fromTranslate(-W / 2, -H / 2);
  t *= QTransform::fromScale(s, s);
  QTransform r;
  r.rotate(-deg);  // counter-clockwise on screen for a positive roll
  t *= r;
  t *= QTransform::fromTranslate(W / 2 - pose.x * W * d, H / 2 - pose.y * H * d);
  return t;
}

}  // namespace MotionRenderer
