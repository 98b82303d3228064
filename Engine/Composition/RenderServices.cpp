#include "Engine/Composition/RenderServices.h"

#include "Engine/MotionRenderer/MotionComposerHook.h"
#include "Engine/MotionRenderer/MotionRenderer.h"

const RenderServices& RenderServices::standard() {
  static const RenderServices s;
  return s;
}

QImage RenderServices::motionImage(const QorMotionPlacement& placement, double localSeconds,
                                   QSize canvas) const {
  if (motion) return motion(placement, localSeconds, canvas);
  if (!placement.spec) return {};
  return MotionRenderer::image(*placement.spec, localSeconds, canvas, placement.exact,
                               MotionRenderer::assetLookup(placement.assetURLs), painters)
      .value_or(QImage());
}

std::optional<QRect> RenderServices::drawMotion(const QorMotionPlacement& placement,
                                                double localSeconds, QImage& canvas) const {
  if (motion) {
    QImage drawn = motion(placement, localSeconds, canvas.size());
    if (drawn.isNull()) return std::nullopt;
    canvas = std::move(drawn);
    return canvas.rect();
  }
  if (!placement.spec || canvas.isNull()) return std::nullopt;
  return MotionRenderer::drawInto(canvas, *placement.spec, localSeconds, placement.exact,
                                  MotionRenderer::assetLookup(placement.assetURLs), painters);
}

QImage RenderServices::matte(const QUrl& source, double sourceSeconds, SubjectMaskMode mode,
                             std::optional<int> subjectIndex, bool exact,
                             const UprightFrame& frame) const {
  if (!subjectMatte) return {};
  return subjectMatte(source, sourceSeconds, mode, subjectIndex, exact, frame);
}

RenderServices::Proxies RenderServices::proxiesOf(const QUrl& source) const {
  if (!proxies) return {};
  return proxies(source);
}

std::optional<QUrl> RenderServices::proxyFor(const QUrl& source) const {
  return proxiesOf(source).full;
}

std::optional<QUrl> RenderServices::smallProxyFor(const QUrl& source) const {
  const Proxies p = proxiesOf(source);
  return p.half ? p.half : p.full;
}
