#pragma once
// The process-wide holder of the chosen keyboard map. The choice lives in the
// user defaults under "qor.shortcutPreset" as the preset's raw value; a
// missing or unknown value (letter case counts) starts the store at `qor`.
//
// Main thread only. presetChanged() is emitted only when the value changes,
// but every assignment is written to the user defaults.

#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QObject>
#include <QString>

class UserDefaults;

class KeyBindingsStore : public QObject {
  Q_OBJECT
  Q_PROPERTY(ShortcutPreset preset READ preset WRITE setPreset NOTIFY presetChanged)

 public:
  static const QString kDefaultsKey;  // "qor.shortcutPreset"

  // The store over the standard user defaults, made on first use.
  static KeyBindingsStore& shared();

  // A store over `defaults`, read from it at once; reading writes nothing.
  explicit KeyBindingsStore(UserDefaults& defaults, QObject* parent = nullptr);

  ShortcutPreset preset() const { return preset_; }
  void setPreset(ShortcutPreset preset);

 signals:
  void presetChanged(ShortcutPreset preset);

 private:
  UserDefaults& defaults_;
  ShortcutPreset preset_ = ShortcutPreset::qor;
};
