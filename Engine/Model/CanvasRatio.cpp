#include "Engine/Model/CanvasRatio.h"

#include "Engine/Model/ModelJson.h"

#include <cmath>

namespace {
constexpr std::array<const char*, 4> kRawValues = {"16:9", "9:16", "1:1", "4:3"};
}

const QList<CanvasRatio>& allCanvasRatios() {
  static const QList<CanvasRatio> all = {CanvasRatio::wide, CanvasRatio::vertical,
                                         CanvasRatio::square, CanvasRatio::classic};
  return all;
}

QString canvasRatioRawValue(CanvasRatio ratio) {
  return QLatin1String(kRawValues[static_cast<size_t>(ratio)]);
}

std::optional<CanvasRatio> canvasRatioFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kRawValues, raw)) return static_cast<CanvasRatio>(*i);
  return std::nullopt;
}

QSizeF canvasRatioRenderSize(CanvasRatio ratio) {
  switch (ratio) {
    case CanvasRatio::wide:
      return {1920, 1080};
    case CanvasRatio::vertical:
      return {1080, 1920};
    case CanvasRatio::square:
      return {1080, 1080};
    case CanvasRatio::classic:
      return {1440, 1080};
  }
  return {1920, 1080};
}

std::optional<CanvasRatio> closestCanvasRatio(qint64 width, qint64 height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const double f = static_cast<double>(width) / static_cast<double>(height);
  const auto distance = [f](double aspect) { return std::abs(std::log(aspect / f)); };
  CanvasRatio best = CanvasRatio::wide;
  double bestDistance = distance(16.0 / 9.0);
  // Strictly smaller only, so earlier cases win ties.
  for (const auto& [ratio, aspect] :
       {std::pair{CanvasRatio::vertical, 9.0 / 16.0}, std::pair{CanvasRatio::square, 1.0}}) {
    const double d = distance(aspect);
    if (d < bestDistance) {
      best = ratio;
      bestDistance = d;
    }
  }
  if (distance(4.0 / 3.0) < bestDistance) return CanvasRatio::classic;
  return best;
}
