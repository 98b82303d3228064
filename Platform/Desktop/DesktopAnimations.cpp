#include "Platform/Desktop/DesktopAnimations.h"

// GLib's headers name struct fields "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QCoreApplication>

namespace {

constexpr const char* kSchema = "org.gnome.desktop.interface";
constexpr const char* kKey = "enable-animations";

}  // namespace

DesktopAnimations& DesktopAnimations::shared() {
  static DesktopAnimations* reader = new DesktopAnimations(QCoreApplication::instance());
  return *reader;
}

DesktopAnimations::DesktopAnimations(QObject* parent) : QObject(parent) {
  // Looked up first: GSettings aborts the process on a schema it doesn't have.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (!schema) return;
  const bool hasKey = g_settings_schema_has_key(schema, kKey);
  g_settings_schema_unref(schema);
  if (!hasKey) return;
  auto* settings = g_settings_new(kSchema);
  settings_ = settings;
  handler_ = g_signal_connect(settings, "changed::enable-animations",
                              G_CALLBACK(+[](GSettings*, const gchar*, gpointer self) {
                                static_cast<DesktopAnimations*>(self)->read();
                              }),
                              this);
  read();
}

DesktopAnimations::~DesktopAnimations() {
  if (!settings_) return;
  g_signal_handler_disconnect(settings_, handler_);
  g_object_unref(settings_);
}

void DesktopAnimations::read() {
  const std::optional<bool> now =
      settings_ ? std::optional<bool>(
                      g_settings_get_boolean(static_cast<GSettings*>(settings_), kKey) != FALSE)
                : std::nullopt;
  if (now == enabled_) return;
  enabled_ = now;
  emit changed();
}
