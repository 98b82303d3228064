#include "Engine/MotionRenderer/MotionComposerHook.h"

#include "Engine/Model/ModelJson.h"

#include <QUuid>

namespace MotionRenderer {

AssetURLProvider assetLookup(QHash<QString, QUrl> urls) {
  return [urls = std::move(urls)](const QString& id) -> std::optional<QUrl> {
    auto it = urls.constFind(id);
    if (it == urls.constEnd()) {
      const QUuid uuid(id);
      if (uuid.isNull()) return std::nullopt;
      it = urls.constFind(uuidText(uuid));
      if (it == urls.constEnd()) return std::nullopt;
    }
    return *it;
  };
}

QImage placementImage(const QorMotionPlacement& placement, double localSeconds, QSize canvas) {
  if (!placement.spec) return {};
  return image(*placement.spec, localSeconds, canvas, placement.exact,
               assetLookup(placement.assetURLs))
      .value_or(QImage());
}

}  // namespace MotionRenderer
