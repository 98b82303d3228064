#include "Engine/MotionRenderer/MotionPainters.h"

#include "Engine/Motion/MotionRamps.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace MotionRenderer {
namespace {

std::atomic<std::shared_ptr<const Painters>>& installed() {
  static std::atomic<std::shared_ptr<const Painters>> p{std::make_shared<const Painters>()};
  return p;
}

}  // namespace

std::shared_ptr<const Painters> painters() { return installed().load(); }
void setPainters(Painters p) { installed().store(std::make_shared<const Painters>(std::move(p))); }

std::optional<QSizeF> shapeSize(const MotionLayer& layer, QSize canvas, double time) {
  using P = MotionAnimation::Property;
  const double W = canvas.width();
  const double H = canvas.height();
  const double wr = std::max(MotionRamps::chain(layer.animations, P::width, 1, time), 0.0);
  const double hr = std::max(MotionRamps::chain(layer.animations, P::height, 1, time), 0.0);
  const double w = W * layer.widthRel.value_or(layer.sizeRel) * wr;
  const double h = (layer.heightRel ? H * *layer.heightRel : W * layer.sizeRel) * hr;
  if (!(w >= 0.5) || !(h >= 0.5)) return std::nullopt;
  return QSizeF(std::max(1.0, std::round(w)), std::max(1.0, std::round(h)));
}

}  // namespace MotionRenderer
