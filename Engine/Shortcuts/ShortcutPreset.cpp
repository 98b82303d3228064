#include "Engine/Shortcuts/ShortcutPreset.h"

#include <array>

namespace {

constexpr std::array<const char*, 5> kRawValues = {"qor", "premiere", "finalCut", "capcut",
                                                   "resolve"};

}  // namespace

const QList<ShortcutPreset>& allShortcutPresets() {
  static const QList<ShortcutPreset> all = {ShortcutPreset::qor, ShortcutPreset::premiere,
                                            ShortcutPreset::finalCut, ShortcutPreset::capcut,
                                            ShortcutPreset::resolve};
  return all;
}

QString shortcutPresetRawValue(ShortcutPreset preset) {
  return QLatin1String(kRawValues[static_cast<size_t>(preset)]);
}

std::optional<ShortcutPreset> shortcutPresetFromRawValue(const QString& raw) {
  for (size_t i = 0; i < kRawValues.size(); ++i)
    if (raw == QLatin1String(kRawValues[i])) return static_cast<ShortcutPreset>(i);
  return std::nullopt;
}
