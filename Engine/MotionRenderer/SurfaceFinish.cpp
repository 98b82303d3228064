#include "Engine/MotionRenderer/SurfaceFinish.h"

#include "Platform/Image/RasterKernels.h"

#include <algorithm>
#include <cmath>

namespace MotionRenderer {

double glowRadiusPixels(const MotionSurface& surface, QSize canvas) {
  const double radius = surface.glowRadius ? std::max(*surface.glowRadius, 1.0) : 24.0;
  return radius * canvas.height() / 1080.0;
}

qint64 grainStep(double time) {
  const double n = std::round(time * 30);
  return std::isfinite(n) && std::abs(n) < 1e15 ? qint64(n) : 0;
}

QPointF grainShift(qint64 step) {
  const double n = double(step);
  return {std::fmod(173.3 * n, 1024.0), std::fmod(91.7 * n, 1024.0)};
}

void applySurface(const std::optional<MotionSurface>& surface, QImage& frame, double time,
                  QSize canvas) {
  if (!surface || frame.isNull()) return;
  if (surface->glow && *surface->glow > 0.001)
    RasterKernels::bloom(frame, glowRadiusPixels(*surface, canvas), std::min(*surface->glow, 1.0));
  if (surface->grain && *surface->grain > 0.001) {
    const QPointF shift = grainShift(grainStep(time));
    RasterKernels::grain(frame, std::min(*surface->grain, 1.0) * 0.5, shift.x(), shift.y());
  }
}

QRect applySurface(const std::optional<MotionSurface>& surface, QImage& frame, double time,
                   QSize canvas, const QRect& layers, QRgb outside) {
  if (!surface || frame.isNull()) return layers;
  RasterKernels::Uniform parts{layers, outside};
  const bool glow = surface->glow && *surface->glow > 0.001;
  const bool grain = surface->grain && *surface->grain > 0.001;
  const QPointF shift = grainShift(grainStep(time));
  const double mix = grain ? std::min(*surface->grain, 1.0) * 0.5 : 0;
  if (glow) {
    // The grain, when there is one, in the glow's pass over the pixels.
    const RasterKernels::GrainAfter then{mix, shift.x(), shift.y()};
    return RasterKernels::bloom(frame, glowRadiusPixels(*surface, canvas),
                                std::min(*surface->glow, 1.0), parts, grain ? &then : nullptr)
        .inside;
  }
  if (grain) RasterKernels::grain(frame, mix, shift.x(), shift.y(), parts);
  return parts.inside;
}

}  // namespace MotionRenderer
