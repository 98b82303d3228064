#include "Engine/WebMotion/BakeError.h"

namespace WebMotionBaker {

QString BakeError::errorDescription() const {
  switch (kind) {
    case Kind::loadFailed:
      return QStringLiteral("document failed to load: ") + reason;
    case Kind::snapshotFailed:
      return QStringLiteral("frame capture failed: ") + reason;
    case Kind::writerFailed:
      return QStringLiteral("movie could not be written: ") + reason;
    case Kind::timeout:
      return QStringLiteral("the bake took too long (") + QString::number(perFrameMs) +
             QStringLiteral(
                 "ms a frame; under 150 is normal). Make the document cheaper, in this order: "
                 "remove SVG filters (feDisplacementMap, feTurbulence, blur) from anything "
                 "animated or scaled \u2014 they re-render every pixel every frame; stop writing "
                 "to elements that are not mid-animation (keep a `last` value per element and "
                 "return early); prefer CSS animations over per-frame JS for entrances; drop "
                 "box-shadow/backdrop-filter on large or scaled elements; use transform on a "
                 "wrapper instead of animating hundreds of children. Then update_motion_clip "
                 "again.");
    case Kind::emptyDocument:
      return QStringLiteral("the web layer has no html");
  }
  return {};
}

}  // namespace WebMotionBaker
