#include "Engine/Footage/VisualModels.h"

#include "Engine/Footage/VisualSearchError.h"

namespace VisualModels {

QString directory() { return {}; }

bool isInstalled() { return false; }

std::optional<double> downloadProgress() { return std::nullopt; }

void install() { throw VisualSearchError(VisualSearchError::Kind::notConfigured); }

}  // namespace VisualModels
