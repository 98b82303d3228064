#pragma once
// The renderer's unit of picture: pixels and where they lie. A painter's
// picture lives in its own local coordinates (top-left origin, y down, in
// canvas pixels); `toLocal` maps the pixels there, so a video still drawn
// at half size is the still itself with a scale, resampled only when it is
// drawn or when a pixel step (blur, reveal) needs it at its size.

#include <QImage>
#include <QRectF>
#include <QTransform>

namespace MotionRenderer {

struct Picture {
  QImage image;  // premultiplied ARGB32
  QTransform toLocal;

  bool isNull() const { return image.isNull(); }
  // The picture's box in local coordinates (Core Image's extent).
  QRectF extent() const { return toLocal.mapRect(QRectF(image.rect())); }

  static Picture at(QImage image, QPointF origin = {}) {
    return {std::move(image), QTransform::fromTranslate(origin.x(), origin.y())};
  }
};

// The picture with its pixels at local size: the image covers extent()
// pixel for pixel (resampled with a Lanczos kernel, or smoothly when it
// grows), `toLocal` a plain move. Pictures already so are returned as they
// are.
Picture realised(const Picture& picture);

}  // namespace MotionRenderer
