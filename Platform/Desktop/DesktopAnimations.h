#pragma once
// Whether the desktop has its animations switched on: "enable-animations"
// of "org.gnome.desktop.interface", the desktop's own "animations off"
// switch on GNOME and on the desktops that keep GNOME's settings, read
// through GSettings (GIO) and followed as it changes. A desktop without that
// schema or key says nothing (enabled() is nullopt), and nothing is made up
// in its place.
//
// Main thread. Changes arrive through GLib's default main context, which
// Qt's event loop runs on Linux; GSettings' backend is GLib's choice
// (dconf on a desktop, GSETTINGS_BACKEND=memory in tests).

#include <QObject>

#include <optional>

class DesktopAnimations : public QObject {
  Q_OBJECT

 public:
  // The process-wide reader, made on first use.
  static DesktopAnimations& shared();

  explicit DesktopAnimations(QObject* parent = nullptr);
  ~DesktopAnimations() override;

  // The desktop's setting as last read; nullopt when it has none.
  std::optional<bool> enabled() const { return enabled_; }

 signals:
  // enabled() changed.
  void changed();

 private:
  void read();

  void* settings_ = nullptr;  // GSettings*, owned
  unsigned long handler_ = 0;
  std::optional<bool> enabled_;
};
