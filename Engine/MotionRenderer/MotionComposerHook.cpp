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

}  // namespace MotionRenderer
