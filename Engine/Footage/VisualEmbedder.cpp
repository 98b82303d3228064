#include "Engine/Footage/VisualEmbedder.h"

#include "Engine/Footage/VisualModels.h"
#include "Engine/Footage/VisualSearchError.h"

#include <cmath>

namespace VisualModels {

void warm() {}

}  // namespace VisualModels

namespace VisualEmbedder {

std::vector<float> embedText(const QString&) {
  throw VisualSearchError(VisualSearchError::Kind::notInstalled);
}

std::vector<std::vector<float>> embedImages(const QList<QImage>& images) {
  if (images.isEmpty()) return {};
  throw VisualSearchError(VisualSearchError::Kind::notInstalled);
}

std::vector<float> normalized(std::vector<float> values) {
  double sum = 0;
  for (float v : values) sum += double(v) * v;
  const float norm = float(std::sqrt(sum));
  if (norm > 1e-6f) {
    const float scale = 1.0f / norm;
    for (float& v : values) v *= scale;
  }
  return values;
}

}  // namespace VisualEmbedder
