#include "Engine/Footage/VisualModels.h"

#include "Engine/Footage/VisualSearchError.h"
#include "Platform/AppPaths.h"

#include <QFileInfo>

namespace VisualModels {

// The least forms the embedder needs until the installer lands: the models
// folder under the data folder and the existence test of its three files.
QString directory() { return AppPaths::dataFolder(QStringLiteral("models/siglip2-ts1")); }

bool isInstalled() {
  const QString dir = directory() + QLatin1Char('/');
  for (const char* name : {"ImageEncoder.pt", "TextEncoder.pt", "tokenizer/tokenizer.json"})
    if (!QFileInfo::exists(dir + QLatin1String(name))) return false;
  return true;
}

std::optional<double> downloadProgress() { return std::nullopt; }

void install() { throw VisualSearchError(VisualSearchError::Kind::notConfigured); }

}  // namespace VisualModels
