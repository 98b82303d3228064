#include "App/QorVideoApp.h"

#include "Design/QorTheme.h"
#include "UI/MainWindow.h"

#include <QApplication>

void QorVideoApp::setIdentity() {
  QCoreApplication::setApplicationName(QStringLiteral("qor-video"));
  QCoreApplication::setApplicationVersion(QStringLiteral(QOR_VERSION));
  // Window titles stay exactly "qor" (Qt appends a differing display name).
  QGuiApplication::setApplicationDisplayName(QStringLiteral("qor"));
  QGuiApplication::setDesktopFileName(QStringLiteral("qor-video"));
}

QorVideoApp::QorVideoApp(QApplication& qtApp) {
  QorTheme::apply(qtApp);

  // Start-up, in this order; each step finishes before the next begins.
  // 1. shortcut store: not wired yet
  // 2. analytics set-up, unless opted out: not wired yet
  // 3. crash check of the previous run, then arm the clean-exit flag: not wired yet
  // 4. updater: not wired yet
  // 5. built-in LUTs, then the user's LUTs: not wired yet
  // 6. cached web fonts, catalogue refresh: not wired yet
  // 7. blank filler movie in the background: not wired yet
  // 8. project store, playback controller, exporter, take stores, media availability: not wired yet
  // 9. agent session: not wired yet
  // 10. document controller, restore of the last project: not wired yet
  // 11. MCP bridge and listeners: not wired yet
  // 12. URL scheme registration: not wired yet
}

QorVideoApp::~QorVideoApp() = default;

MainWindow& QorVideoApp::mainWindow() {
  if (!window_) window_ = std::make_unique<MainWindow>();
  return *window_;
}
