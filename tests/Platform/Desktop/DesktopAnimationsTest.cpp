// The desktop's animations switch read through GSettings' in-memory backend:
// what the desktop says at the start, and each change as it is made.

#include "Platform/Desktop/DesktopAnimations.h"
#include "support/TestSupport.h"

// GLib's headers name struct fields "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

TEST(DesktopAnimations, FollowsTheDesktopsSwitchAsItChanges) {
  // Before any GSettings use in this process: nothing of the machine's own
  // settings is read or written.
  qputenv("GSETTINGS_BACKEND", "memory");
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
             : nullptr;
  if (!schema) GTEST_SKIP() << "no org.gnome.desktop.interface schema (gsettings-desktop-schemas)";
  g_settings_schema_unref(schema);
  GSettings* desktop = g_settings_new("org.gnome.desktop.interface");
  g_settings_set_boolean(desktop, "enable-animations", TRUE);

  DesktopAnimations reader;
  EXPECT_EQ(reader.enabled(), true);
  QSignalSpy changed(&reader, &DesktopAnimations::changed);
  g_settings_set_boolean(desktop, "enable-animations", FALSE);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return reader.enabled() == false; }));
  EXPECT_EQ(changed.count(), 1);
  g_settings_set_boolean(desktop, "enable-animations", TRUE);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return reader.enabled() == true; }));
  EXPECT_EQ(changed.count(), 2);
  g_object_unref(desktop);
}

}  // namespace
