#pragma once
// The keyboard maps the user can choose between: the house map and four maps
// following the habits of other editors. Stored by its raw value text.

#include <QList>
#include <QString>

#include <optional>

enum class ShortcutPreset { qor, premiere, finalCut, capcut, resolve };

// The five presets in declaration order (also their byte values 0 to 4).
const QList<ShortcutPreset>& allShortcutPresets();

// "qor", "premiere", "finalCut", "capcut", "resolve".
QString shortcutPresetRawValue(ShortcutPreset preset);
// The preset whose raw value is exactly `raw` (case-sensitive), else nullopt.
std::optional<ShortcutPreset> shortcutPresetFromRawValue(const QString& raw);
