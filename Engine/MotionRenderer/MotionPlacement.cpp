#include "Engine/MotionRenderer/MotionPlacement.h"

#include "Engine/Motion/MotionLayerEvaluation.h"
#include "Engine/Motion/MotionRamps.h"
#include "Engine/MotionRenderer/MotionBaseImage.h"

#include <algorithm>
#include <cmath>

namespace MotionRenderer {
namespace {

using P = MotionAnimation::Property;

double performed(const PlaceInput& in, P property) {
  return MotionLayerEvaluation::performed(*in.copy, property, in.time, in.clipDuration);
}

double chained(const MotionLayer& layer, P property, double base, double time) {
  return MotionRamps::chain(layer.animations, property, base, time);
}

double nonNegative(double v) { return v > 0 ? v : 0.0; }  // NaN gives 0

bool keepsInFrame(const MotionLayer& stored) {
  if (stored.kind != MotionLayer::Kind::text || stored.unit) return false;
  return std::none_of(
      stored.animations.begin(), stored.animations.end(),
      [](const MotionAnimation& a) { return a.property == P::x || a.property == P::y; });
}

// The camera's map for a layer of `depth`, or the identity when it stays.
QTransform cameraFor(const std::optional<CameraPose>& pose, const std::optional<double>& depth,
                     QSize canvas) {
  if (!pose) return {};
  const double d = depth.value_or(1);
  if (depth && std::abs(d) <= 0.0001) return {};
  return cameraTransform(*pose, d, canvas);
}

}  // namespace

std::optional<CameraPose> cameraPose(const std::optional<MotionCamera>& camera, int depth,
                                     double time) {
  if (depth != 0 || !camera) return std::nullopt;
  CameraPose pose;
  pose.x = MotionRamps::chain(camera->animations, P::x, camera->x, time);
  pose.y = MotionRamps::chain(camera->animations, P::y, camera->y, time);
  pose.scale =
      std::max(MotionRamps::chain(camera->animations, P::scale, camera->scale, time), 0.01);
  pose.rotation = MotionRamps::chain(camera->animations, P::rotation, camera->rotationDeg, time);
  if (pose.isIdentity()) return std::nullopt;
  return pose;
}

std::optional<Placed> place(const PlaceInput& in) {
  const MotionLayer& copy = *in.copy;
  const MotionLayer& stored = *in.stored;
  const double W = in.canvas.width();
  const double H = in.canvas.height();

  // 1–2. Properties and visibility.
  const double x = performed(in, P::x);
  const double y = performed(in, P::y);
  const double rotation = performed(in, P::rotation);
  double opacity = performed(in, P::opacity);
  const double s = nonNegative(performed(in, P::scale));
  const double sx = nonNegative(chained(copy, P::scaleX, copy.scaleX, in.time));
  const double sy = nonNegative(chained(copy, P::scaleY, copy.scaleY, in.time));
  if (!(opacity >= 0)) return std::nullopt;
  if (opacity < 1) {
    if (opacity <= 0.001) return std::nullopt;
  } else {
    opacity = 1;
  }
  if (s <= 0.001 || sx <= 0.001 || sy <= 0.001) return std::nullopt;

  Picture picture = in.picture;
  // 3. Reveal.
  const double r = performed(in, P::reveal);
  if (!(r >= 0)) return std::nullopt;
  if (r < 0.999) {
    if (r <= 0.001) return std::nullopt;
    picture = revealed(realisedWith(picture, in.memo), r);
  }
  // 4. Blur, in pixels of a 1080-line frame.
  const double radius = nonNegative(chained(copy, P::blur, copy.blur, in.time)) * H / 1080;
  if (radius > 0.1) picture = blurred(picture, radius, in.memo);

  // 5–8. Anchor, scale, rotation.
  const QRectF box = in.box.value_or(picture.extent());
  const QPointF a = anchorPoint(stored.anchor, box);
  const double k = std::pow(std::max(stored.repeatScale, 0.01), in.copyIndex);
  QTransform t = QTransform::fromTranslate(-a.x(), -a.y());
  t *= QTransform::fromScale(s * sx * k, s * sy * k);
  QTransform turn;
  turn.rotate(rotation + in.copyIndex * stored.repeatRotationDeg);  // clockwise on screen
  t *= turn;
  QTransform tilt;
  const double yaw = chained(copy, P::rotationY, copy.rotationYDeg, in.time);
  const double pitch = chained(copy, P::rotationX, copy.rotationXDeg, in.time);
  if (std::abs(yaw) > 0.01 || std::abs(pitch) > 0.01)
    tilt = perspectived(t.mapRect(picture.extent()), yaw, pitch, std::max(copy.perspective, 0.2));

  // 9. Position, with the repeat offset and a stable scatter.
  double px = x + in.copyIndex * stored.repeatOffsetX;
  double py = y + in.copyIndex * stored.repeatOffsetY;
  if (in.copyIndex > 0 && stored.repeatScatter > 0) {
    double h = 0;
    double power = 1;
    for (int index : in.layerPath) {
      h += (index + 1) * power;
      power *= 31;
    }
    const double seed = 13 * h;
    px += stored.repeatScatter * MotionRamps::noise(1.7 * in.copyIndex, seed + 1);
    py += stored.repeatScatter * MotionRamps::noise(2.3 * in.copyIndex, seed + 7);
  }
  QTransform after = QTransform::fromTranslate(px * W, py * H);

  // 10. Keep free-standing text on the canvas.
  if (keepsInFrame(stored)) {
    const QRectF e = (t * tilt * after).mapRect(picture.extent());
    double dx = 0;
    double dy = 0;
    if (e.left() < 0) dx = -e.left();
    if (e.right() > W) dx = W - e.right();
    if (e.bottom() > H) dy = H - e.bottom();
    if (e.top() < 0) dy = -e.top();
    if (dx != 0 || dy != 0) after *= QTransform::fromTranslate(dx, dy);
  }
  // 11. Camera.
  after *= cameraFor(in.pose, copy.depth, in.canvas);

  Placed out;
  out.picture = picture;
  out.toCanvas = t * tilt * after;
  out.placement = t * after;
  out.box = box;
  out.opacity = opacity;
  return out;
}

std::optional<QImage> maskPicture(const QList<MotionLayer>& layers, int maskIndex, double time,
                                  double clipDuration, QSize canvas,
                                  const std::optional<CameraPose>& pose,
                                  const AssetURLProvider& assetURL, const Painters& painters) {
  const MotionLayer& m = layers.at(maskIndex);
  const std::optional<Picture> picture =
      baseImage(m, canvas, time, clipDuration, assetURL, painters);
  if (!picture || picture->isNull()) return std::nullopt;
  const QPointF c = picture->extent().center();
  const double scale = std::max(chained(m, P::scale, m.scale, time), 0.001);
  QTransform t = QTransform::fromTranslate(-c.x(), -c.y());
  t *= QTransform::fromScale(scale, scale);
  QTransform turn;
  turn.rotate(chained(m, P::rotation, m.rotationDeg, time));
  t *= turn;
  t *= QTransform::fromTranslate(chained(m, P::x, m.x, time) * canvas.width(),
                                 chained(m, P::y, m.y, time) * canvas.height());
  t *= cameraFor(pose, m.depth, canvas);
  QImage mask = clearCanvas(canvas);
  drawPicture(mask, *picture, t);
  return mask;
}

}  // namespace MotionRenderer
