#include "App/QorVideoApp.h"

#include "Agent/Account/QorAccount.h"
#include "App/OpenRequest.h"
#include "Design/QorTheme.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/Log.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>

namespace {

// The controller's open and save panels.
ProjectPersistence::Panels filePanels() {
  const QString projectFilter = QStringLiteral("qor projects (*.qor)");
  ProjectPersistence::Panels panels;
  panels.chooseProjectToOpen = [projectFilter]() -> std::optional<QString> {
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QString(), QString(), projectFilter + QStringLiteral(";;JSON files (*.json)"));
    return path.isEmpty() ? std::nullopt : std::optional(path);
  };
  panels.chooseSaveLocation = [projectFilter](const QString& name) -> std::optional<QString> {
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(projectFilter);
    dialog.setDefaultSuffix(ProjectFile::extension());
    dialog.selectFile(name + QStringLiteral(".qor"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  };
  return panels;
}

}  // namespace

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
  // 1. shortcut store, observed by the menus
  keyBindings_ = &KeyBindingsStore::shared();
  // 2. analytics set-up, unless opted out: not wired yet
  // 3. crash check of the previous run, then arm the clean-exit flag: not wired yet
  // 4. updater: not wired yet
  // 5. built-in LUTs, then the user's LUTs: not wired yet
  // 6. cached web fonts, catalogue refresh: not wired yet
  // 7. blank filler movie in the background: not wired yet
  // 8. project store; playback controller, exporter, take stores, media availability: not wired yet
  store_ = std::make_unique<ProjectStore>();
  // 9. agent session: not wired yet
  // 10. document controller (autosave, saves at quit and on SIGTERM), then the
  //     restore of the last project: read on a pool thread, so the window
  //     shows and paints while a large document is still being read; the
  //     document reaches the store on the main thread when it is ready.
  persistence_ = std::make_unique<ProjectPersistence>(*store_);
  persistence_->setPanels(filePanels());
  persistence_->restoreOnLaunchAsync();
  // 11. MCP bridge and listeners: not wired yet
  // 12. URL scheme registration: not wired yet
}

QorVideoApp::~QorVideoApp() = default;

MainWindow& QorVideoApp::mainWindow() {
  if (!window_) {
    uiState_ = std::make_unique<EditorUIState>();
    window_ = std::make_unique<MainWindow>();
    new MainMenus(*window_->menuBar(),
                  {*store_, *persistence_, *uiState_, *keyBindings_, RecentProjects::shared()});
  }
  return *window_;
}

void QorVideoApp::open(const QString& argument, const QString& workingFolder) {
  const OpenRequest request = OpenRequest::classify(argument, workingFolder);
  switch (request.route) {
    case OpenRequest::Route::signInCallback:
      QorAccount::shared().handleCallback(request.url);
      return;
    case OpenRequest::Route::project:  // read off the main thread, loaded when ready
      persistence_->openAsync(request.url.toLocalFile());
      return;
    case OpenRequest::Route::importMedia: {
      const QString file = request.url.isLocalFile()
                               ? request.url.toLocalFile()
                               : request.url.toDisplayString(QUrl::RemoveUserInfo);
      Log::line(QStringLiteral("qor"),
                QStringLiteral("importing %1 is not available yet").arg(file));
      return;
    }
  }
}
