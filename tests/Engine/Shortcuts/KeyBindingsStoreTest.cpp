// The chosen keyboard map: read from and written to the user defaults.

#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include "Engine/EditorState/SignalCount.h"

namespace {

class KeyBindingsStoreTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath(QStringLiteral("defaults.conf")); }
  QTemporaryDir dir_;
};

TEST_F(KeyBindingsStoreTest, StartsFromTheStoredRawValueElseTheHouseMap) {
  struct Case {
    const char* name;
    std::optional<QString> stored;
    ShortcutPreset expected;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, ShortcutPreset::qor},
      {"capcut", QStringLiteral("capcut"), ShortcutPreset::capcut},
      {"finalCut", QStringLiteral("finalCut"), ShortcutPreset::finalCut},
      {"resolve", QStringLiteral("resolve"), ShortcutPreset::resolve},
      {"letter case differs", QStringLiteral("Premiere"), ShortcutPreset::qor},
      {"unknown name", QStringLiteral("avid"), ShortcutPreset::qor},
      {"empty text", QString(), ShortcutPreset::qor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDefaults defaults(path());
    defaults.remove(KeyBindingsStore::kDefaultsKey);
    if (c.stored) defaults.setString(KeyBindingsStore::kDefaultsKey, *c.stored);
    KeyBindingsStore store(defaults);
    EXPECT_EQ(store.preset(), c.expected);
    // Reading never writes: an unknown value stays as it was.
    EXPECT_EQ(defaults.optionalString(KeyBindingsStore::kDefaultsKey), c.stored);
  }
}

TEST_F(KeyBindingsStoreTest, EveryAssignmentIsStoredButOnlyAChangeIsAnnounced) {
  UserDefaults defaults(path());
  KeyBindingsStore store(defaults);
  SignalCount changed(&store, &KeyBindingsStore::presetChanged);

  store.setPreset(ShortcutPreset::capcut);
  EXPECT_EQ(defaults.string(KeyBindingsStore::kDefaultsKey), QStringLiteral("capcut"));
  EXPECT_EQ(changed.count(), 1);

  // The same value again: written (the key comes back), not announced.
  defaults.remove(KeyBindingsStore::kDefaultsKey);
  store.setPreset(ShortcutPreset::capcut);
  EXPECT_EQ(defaults.string(KeyBindingsStore::kDefaultsKey), QStringLiteral("capcut"));
  EXPECT_EQ(changed.count(), 1);

  defaults.sync();
  UserDefaults reopened(path());
  EXPECT_EQ(KeyBindingsStore(reopened).preset(), ShortcutPreset::capcut);
}

TEST(ShortcutPreset, RawValuesRoundTripInDeclarationOrder) {
  const QStringList raw{"qor", "premiere", "finalCut", "capcut", "resolve"};
  ASSERT_EQ(allShortcutPresets().size(), raw.size());
  for (int i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(shortcutPresetRawValue(allShortcutPresets()[i]), raw[i]);
    EXPECT_EQ(shortcutPresetFromRawValue(raw[i]), allShortcutPresets()[i]);
  }
  EXPECT_FALSE(shortcutPresetFromRawValue(QStringLiteral("finalcut")).has_value());
}

}  // namespace
