#include "Engine/MotionRenderer/MotionPainters.h"

#include "Engine/Motion/MotionRamps.h"
#include "Engine/MotionRenderer/ShapePainter.h"
#include "Engine/MotionRenderer/TextPainter.h"

#include <algorithm>
#include <cmath>

namespace MotionRenderer {

const Painters& realPainters() {
  static const Painters real = [] {
    Painters p;
    installTextPainters(p);
    installShapePainters(p);
    return p;
  }();
  return real;
}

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
