#include "App/QorVideoApp.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorProxy.h"
#include "Agent/Run/AgentRun.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "App/OpenRequest.h"
#include "Design/QorTheme.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/Log.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/TerminationSignal.h"
#include "UI/EditorState/CursorOverride.h"
#include "UI/EditorState/KeyWindowPointer.h"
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

// A run the previous process left pending goes to the backend as "crashed";
// nothing waits for the report.
void reportCrashedRun(const CrashSentry::CrashedRun& run) {
  [](CrashSentry::CrashedRun r) -> QCoro::Task<> {
    co_await QorProxy::reportRunEnd(QStringLiteral("crashed"), r.durationMs, r.steps, r.token);
  }(run);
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
  qtApp.setProperty("qorBuild", QStringLiteral(QOR_BUILD));
  // 2. analytics set-up (nothing leaves the machine unless the deployment
  //    configures it and the user has not opted out), "app_launched"
  QorAnalytics::setup();
  // 3. crash check of the previous run, then arm the clean-exit flag
  CrashSentry::checkAndArm(reportCrashedRun);
  // 4. updater: not wired yet
  // 5. built-in LUTs, then the user's LUTs: not wired yet
  // 6. cached web fonts, catalogue refresh: not wired yet
  // 7. blank filler movie in the background: not wired yet
  // 8. project store, playback controller, exporter; take stores, media
  //    availability: not wired yet
  store_ = std::make_unique<ProjectStore>();
  playback_ = std::make_unique<PlaybackController>();
  exporter_ = std::make_unique<Exporter>();
  playback_->attach(*store_);
  // 9. agent session over the three
  session_ = std::make_unique<AgentSession>(*store_, *playback_, *exporter_);
  session_->setRunLoop(AgentRun::loop());
  // 10. document controller (autosave, saves at quit and on SIGTERM), handed
  //     to the session and its executor; then the restore of the last
  //     project. Every document the store loads brings its own conversation.
  persistence_ = std::make_unique<ProjectPersistence>(*store_);
  persistence_->setPanels(filePanels());
  session_->setPersistence(persistence_.get());
  QObject::connect(store_.get(), &ProjectStore::loadCountChanged, session_.get(),
                   [session = session_.get()] { session->switchDocument(); });
  // Conversation saves still queued reach the disk before the process ends.
  QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, [] { ConversationStore::flush(); });
  QObject::connect(
      &TerminationSignal::instance(), &TerminationSignal::received, &qtApp,
      [] { ConversationStore::flush(); }, Qt::DirectConnection);
  persistence_->restoreOnLaunch();
  // 11. MCP bridge and listeners: not wired yet
  // 12. URL scheme registration: not wired yet. On Linux the application never
  //     runs translocated, so there is nothing to move and no offer to make.
}

QorVideoApp::~QorVideoApp() = default;

MainWindow& QorVideoApp::mainWindow() {
  if (!window_) {
    uiState_ = std::make_unique<EditorUIState>();
    // The editor state's cursors and pointer reach the window system here.
    cursorOverride_ = std::make_unique<CursorOverride>(uiState_->cursors());
    uiState_->autoscroller().setPointerSource(&KeyWindowPointer::read);
    window_ = std::make_unique<MainWindow>();
    session_->restoreConversation();  // the chat of the open project, as the window shows it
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
    case OpenRequest::Route::project:
      persistence_->open(request.url.toLocalFile());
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
