#include "Engine/Shortcuts/KeyBindingsStore.h"

#include "Platform/UserDefaults.h"

const QString KeyBindingsStore::kDefaultsKey = QStringLiteral("qor.shortcutPreset");

KeyBindingsStore& KeyBindingsStore::shared() {
  static KeyBindingsStore* instance = new KeyBindingsStore(UserDefaults::standard());
  return *instance;
}

KeyBindingsStore::KeyBindingsStore(UserDefaults& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
  if (const auto stored = defaults_.optionalString(kDefaultsKey))
    preset_ = shortcutPresetFromRawValue(*stored).value_or(ShortcutPreset::qor);
}

void KeyBindingsStore::setPreset(ShortcutPreset preset) {
  defaults_.setString(kDefaultsKey, shortcutPresetRawValue(preset));
  if (preset_ == preset) return;
  preset_ = preset;
  emit presetChanged(preset_);
}
