#include "Engine/Model/BlendMode.h"

#include "Engine/Model/ModelJson.h"

namespace {
constexpr std::array<const char*, 6> kRawValues = {"normal",  "screen",    "multiply",
                                                   "overlay", "softLight", "add"};
}

const QList<BlendMode>& allBlendModes() {
  static const QList<BlendMode> all = {BlendMode::normal,    BlendMode::screen,
                                       BlendMode::multiply,  BlendMode::overlay,
                                       BlendMode::softLight, BlendMode::add};
  return all;
}

QString blendModeRawValue(BlendMode mode) {
  return QLatin1String(kRawValues[static_cast<size_t>(mode)]);
}

std::optional<BlendMode> blendModeFromRawValue(const QString& raw) {
  if (const auto i = rawValueIndex(kRawValues, raw)) return static_cast<BlendMode>(*i);
  return std::nullopt;
}
