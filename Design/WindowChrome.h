#pragma once
// The main window's chrome, set by one invisible view placed in the root
// view. Whenever the view is moved into a window it configures that window;
// moved to no window, it changes nothing.
//
// What the chrome sets, on Linux: the window is opaque, filled with `bg` (no
// desktop blurs what lies behind a Qt window, so a clear window would show
// the desktop unblurred); the title bar is the window manager's own, which
// Qt cannot make transparent; the window is moved only by its title bar, as
// every Qt window is; the central content draws no fill of its own, so the
// root view's backdrops paint straight onto the window's background.

#include <QPointer>
#include <QWidget>

class ChromeView : public QWidget {
  Q_OBJECT

 public:
  explicit ChromeView(QWidget* parent = nullptr);

  // The window configured last; null until the view first reaches one.
  QWidget* configuredWindow() const { return configured_; }

  static void configure(QWidget& window);

 protected:
  bool event(QEvent* event) override;

 private:
  void applyToWindow();

  QPointer<QWidget> configured_;
};

using WindowChrome = ChromeView;
