#pragma once
// The application: creates and wires the editor's long-lived objects once,
// in a fixed order, on the main thread, before any window exists; the main
// window is built from them on first use.

#include "Engine/Model/EditPlan.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class CursorOverride;
class AgentSession;
class AgentSessionControl;
class EditorUIState;
class Exporter;
class IdleRelease;
class KeyBindingsStore;
class KeyboardMonitor;
class MainWindow;
class PlaybackController;
class PlaybackTransport;
class ProjectPersistence;
class ProjectStore;
class QApplication;
class TakeStores;

class QorVideoApp {
 public:
  // Names the process so Qt's per-application folders are
  // $XDG_DATA_HOME/qor-video and $XDG_CONFIG_HOME/qor-video. Call before the
  // QApplication is made.
  static void setIdentity();

  // Runs the start-up sequence. Needs the QApplication; reports nothing.
  explicit QorVideoApp(QApplication& qtApp);
  ~QorVideoApp();

  // The single main window with its menus and root view, built on the first
  // call together with the editor state.
  MainWindow& mainWindow();

  // A URL or file handed to the application (a command-line argument; a
  // relative path is taken from `workingFolder`): a sign-in callback goes to
  // the account, a project file is opened, anything else is media to import.
  void open(const QString& argument, const QString& workingFolder);
  // One launch's arguments (this process's, or a later launch's handed
  // over): each routed as above, in order, with all of the media in one
  // import, so the clips land in the order the arguments name them.
  void open(const QStringList& arguments, const QString& workingFolder);
  // What the launch was asked to open. A project named there opens without
  // the first-run introduction. Call before mainWindow() is first shown.
  void setLaunchArguments(const QStringList& arguments);

  // The open document and its controller, alive as long as the application.
  ProjectStore& store() { return *store_; }
  ProjectPersistence& persistence() { return *persistence_; }
  PlaybackController& playback() { return *playback_; }
  Exporter& exporter() { return *exporter_; }
  // The take stores, handed to the executors, the bridge and the views.
  TakeStores& takes() { return *takes_; }
  AgentSession& session() { return *session_; }
  EditorUIState* uiState() { return uiState_.get(); }  // null until the window is built
  // The main window is on screen: the idle release (IdleRelease) starts
  // watching for quiet stretches.
  void homeShown();

  // The start-up steps in the order they finished, one name each:
  //   keyBindings, analytics.setup, crashSentry.checkAndArm, updates.start,
  //   luts.builtIns, luts.user, fonts.registerCached, fonts.refreshCatalog,
  //   backend.storedKey, blankVideo.pregenerate, store, playback, exporter, playback.attach,
  //   takes.music, takes.voice, takes.video, takes.caption, takes.enhance,
  //   mediaAvailability.configure, session, persistence, session.persistence,
  //   restoreOnLaunch, mcp.bridge, [mcp.socket, mcp.http,] urlSchemes
  // The MCP listeners start only when "qor.mcp.enabled" is true.
  const QStringList& startupSteps() const { return startupSteps_; }

 private:
  // The start-up's steps, called once each by the constructor in this order.
  void applyLook(QApplication& qtApp);        // theme, reduce motion
  void startServices(QApplication& qtApp);    // shortcuts, analytics, crash check, LUTs, fonts
  void makeDocumentCore();                    // store, player, exporter
  void sweepLeftovers();                      // what earlier processes left behind
  void attachPlayer();                        // proxies, indexes, the player follows the store
  void makeTakeStores(QApplication& qtApp);   // take stores, media availability
  void makeSession();                         // agent session and the hosted clients
  void makePersistence(QApplication& qtApp);  // document controller, restore of the last project
  void startBridge();                         // MCP bridge and its listeners
  // Records a finished start-up step in startupSteps_.
  void done(const char* step);

  // Puts the launch notice in the window's notice once both exist.
  void showLaunchNotice();

  QStringList startupSteps_;
  bool projectNamedAtLaunch_ = false;
  // The previous process did not quit normally (the crash sentry's check).
  bool uncleanExit_ = false;
  // What the launch says about it, once the restore has ended, until the
  // window shows it.
  std::optional<QString> launchNotice_;
  KeyBindingsStore* keyBindings_ = nullptr;  // the shared store, not owned
  std::unique_ptr<ProjectStore> store_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<Exporter> exporter_;
  // Made before and dying after everything that shows or changes takes.
  std::unique_ptr<TakeStores> takes_;
  std::unique_ptr<AgentSession> session_;
  std::unique_ptr<ProjectPersistence> persistence_;
  // The plan the file beside the project last followed.
  std::optional<EditPlan> followedPlan_;
  std::unique_ptr<EditorUIState> uiState_;
  std::unique_ptr<CursorOverride> cursorOverride_;  // shows the shared cursor stack
  std::unique_ptr<MainWindow> window_;
  // The keyboard and wheel of the editor, installed with the window.
  std::unique_ptr<PlaybackTransport> transport_;
  std::unique_ptr<AgentSessionControl> agentControl_;
  std::unique_ptr<KeyboardMonitor> keyboard_;
  std::unique_ptr<IdleRelease> idleRelease_;
};
