#include "App/QorVideoApp.h"
#include "App/ConversationAtExit.h"

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/Tools/Picture/LookSources.h"
#include "Agent/Executor/Tools/Support/PlanSidecar.h"
#include "Agent/MCP/MCPBridge.h"
#include "Agent/MCP/MCPHTTPServer.h"
#include "Agent/Model/FootageCompletionClient.h"
#include "Agent/Run/AgentRun.h"
#include "Agent/Session/AgentSession.h"
#include "App/IdleRelease.h"
#include "App/OpenRequest.h"
#include "Design/Motion.h"
#include "Design/QorTheme.h"
#include "Engine/Color/CameraDetect.h"
#include "Engine/Composition/BlankVideo.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Effects/CubeLUT.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Footage/VisualIndex.h"
#include "Engine/Footage/VisualSearch.h"
#include "Engine/FootageIndex/FootageIndexer.h"
#include "Engine/Generation/VoiceRegistry.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Library/FilmstripCache.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Links/PlatformSignIn.h"
#include "Engine/Measure/Measure.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Playback/ProxyMedia.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Engine/Shortcuts/PlaybackTransport.h"
#include "Engine/Speech/TakeDetection.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/Subject/SubjectMaskCache.h"
#include "Engine/Takes/TakeStores.h"
#include "Engine/Typography/QorFonts.h"
#include "Platform/AppPaths.h"
#include "Platform/Log.h"
#include "Platform/MountWatch.h"
#include "Platform/NotificationHub.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/TerminationSignal.h"
#include "Platform/UserDefaults.h"
#include "UI/Canvas/PreviewView.h"
#include "UI/Chat/ChatColumn.h"
#include "UI/Chat/ChatHeader.h"
#include "UI/Chat/SuggestionEngine.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Common/DialogFolder.h"
#include "UI/EditorState/CursorOverride.h"
#include "UI/EditorState/KeyWindowPointer.h"
#include "UI/Export/ExportButton.h"
#include "UI/Home/LaunchScreen.h"
#include "UI/Home/ProjectsMenu.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/VideoCardServices.h"
#include "UI/Keyboard/AgentSessionControl.h"
#include "UI/Keyboard/KeyboardMonitor.h"
#include "UI/Library/LibraryButton.h"
#include "UI/Library/LibraryHost.h"
#include "UI/MainMenus.h"
#include "UI/MainWindow.h"
#include "UI/Onboarding/QorCeremonyController.h"
#include "UI/Settings/ConnectAgentButton.h"
#include "UI/Settings/SettingsSheet.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/CrashNotice.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/RootView.h"
#include "UI/Shell/SettingsNotice.h"
#include "UI/Shell/UpdateManager.h"
#include "UI/Shell/UpdatePill.h"
#include "UI/Sounds/SoundBrowserSheet.h"
#include "UI/Timeline/PlayerPlayhead.h"
#include "UI/Timeline/TimelineStripView.h"
#include "UI/Timeline/TimelineToolbar.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenuBar>

#include <algorithm>

namespace {

// The controller's open and save panels, opening where the last dialog was
// used (DialogFolder).
ProjectPersistence::Panels filePanels() {
  const QString projectFilter = QStringLiteral("qor projects (*.qor)");
  ProjectPersistence::Panels panels;
  panels.chooseProjectToOpen = [projectFilter]() -> std::optional<QString> {
    const QString path =
        QFileDialog::getOpenFileName(nullptr, QString(), DialogFolder::start(),
                                     projectFilter + QStringLiteral(";;JSON files (*.json)"));
    if (path.isEmpty()) return std::nullopt;
    DialogFolder::remember(path);
    return path;
  };
  panels.chooseSaveLocation = [projectFilter](const QString& name) -> std::optional<QString> {
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(projectFilter);
    dialog.setDefaultSuffix(ProjectFile::extension());
    dialog.setDirectory(DialogFolder::start());
    dialog.selectFile(name + QStringLiteral(".qor"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    DialogFolder::remember(dialog.selectedFiles().first());
    return dialog.selectedFiles().first();
  };
  return panels;
}

// What imports and project loads do in the background: log footage is
// detected by the camera detector (on the import's worker) and transcripts
// are warmed through the speech routes; a failed fetch is only logged.
MediaImport::Neighbours importNeighbours() {
  MediaImport::Neighbours neighbours;
  neighbours.detectLog = [](QUrl url) -> std::optional<CameraLog> {
    if (!url.isLocalFile()) return std::nullopt;
    return CameraDetector::infoNow(url.toLocalFile()).suggestedLog;
  };
  neighbours.fetchTranscript = [](QUrl url) -> QCoro::Task<void> {
    try {
      co_await Transcription::transcript(url);
    } catch (const std::exception& e) {
      Log::line(QStringLiteral("transcripts"),
                QStringLiteral("no transcript of %1 yet: %2")
                    .arg(url.fileName(), QString::fromUtf8(e.what())));
    }
  };
  // Large library-only imports are indexed into footage notes in the
  // background, through the model client installed at start-up.
  neighbours.autoIndex = &FootageIndexer::autoIndex;
  return neighbours;
}

// The suggestion pills' neighbours: repeated takes from the cached
// transcripts, the noise measurement from the waveform peaks, and the voice
// enhancement of the take store.
SuggestionEngine::Neighbours suggestionNeighbours(EnhanceTakes& enhanceTakes) {
  SuggestionEngine::Neighbours neighbours;
  neighbours.takeGroups = [](const QUrl& url) { return TakeDetection::groups(url, 0.6, 90); };
  neighbours.measureSNR = [](QUrl url, double sourceStart,
                             double duration) -> QCoro::Task<std::optional<double>> {
    QCoro::Task<std::optional<Measure::AudioLevels>> measuring =
        Measure::audio(url, sourceStart, duration);
    const std::optional<Measure::AudioLevels> levels = co_await std::move(measuring);
    if (!levels) co_return std::nullopt;
    co_return levels->snrDb;
  };
  QPointer<EnhanceTakes> takes(&enhanceTakes);
  neighbours.isEnhanced = [takes](const QUuid& clipID) {
    return takes && takes->groupID(clipID).has_value();
  };
  // The answer (a refusal included) is the take store's to show.
  neighbours.enhance = [takes](const QUuid& clipID) {
    if (!takes) return;
    [](QPointer<EnhanceTakes> store, QUuid id) -> QCoro::Task<> {
      QCoro::Task<std::optional<QString>> enhancing = store->enhance(id);
      co_await std::move(enhancing);
    }(takes, clipID);
  };
  return neighbours;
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
  // Start-up, in this order; each step finishes before the next begins and
  // is recorded in startupSteps_ once done.
  applyLook(qtApp);
  startServices(qtApp);
  makeDocumentCore();
  sweepLeftovers();
  attachPlayer();
  makeTakeStores(qtApp);
  makeSession();
  makePersistence(qtApp);
  startBridge();
  // 12. URL schemes: on Linux the installed desktop entry "qor-video.desktop"
  //     declares the "qor" and "qor-video" schemes and the project type, so
  //     there is nothing to register at run time. The application never runs
  //     translocated, so there is nothing to move either.
  done("urlSchemes");
  // 13. the members are stored; the window is built on first use. Free heap
  //     pages go back to the system while the editor is idle.
  idleRelease_ = std::make_unique<IdleRelease>(*store_, *playback_, *exporter_);
}

void QorVideoApp::done(const char* step) { startupSteps_ << QString::fromLatin1(step); }

void QorVideoApp::applyLook(QApplication& qtApp) {
  QorTheme::apply(qtApp);
  // With "reduce motion" in force (the user's switch, else the desktop's
  // "animations off"), the views change at once instead of easing; a change
  // of the desktop's setting is followed while qor runs.
  Motion::applyUserSetting(UserDefaults::standard());
  Motion::followDesktop(UserDefaults::standard());
}

void QorVideoApp::startServices(QApplication& qtApp) {
  // 1. shortcut store, observed by the menus
  keyBindings_ = &KeyBindingsStore::shared();
  qtApp.setProperty("qorBuild", QStringLiteral(QOR_BUILD));
  done("keyBindings");
  // 2. analytics set-up (nothing leaves the machine unless the deployment
  //    configures it and the user has not opted out), "app_launched"; before
  //    the crash check so its events go through a configured client
  QorAnalytics::setup();
  done("analytics.setup");
  // 3. crash check of the previous run, then arm the clean-exit flag
  uncleanExit_ = CrashSentry::checkAndArm(reportCrashedRun);
  done("crashSentry.checkAndArm");
  // 4. updater (none in this build: the package manager updates)
  UpdateManager::shared().start();
  done("updates.start");
  // 5. built-in LUTs (once per process), always before the user's LUTs
  CubeLUT::registerBuiltIns();
  done("luts.builtIns");
  CubeLUT::loadUserLUTs();
  done("luts.user");
  // 6. cached web fonts, then a background catalogue refresh when stale
  QorFonts::registerCached();
  done("fonts.registerCached");
  QorFonts::refreshCatalogIfStale();
  done("fonts.refreshCatalog");
  // The backend's key set in Settings, kept as a secret, read before any
  // request needs it.
  QorBackend::loadStoredKey();
  done("backend.storedKey");
  // 7. blank filler movie, in the background; nothing waits for it
  BlankVideo::pregenerate();
  done("blankVideo.pregenerate");
}

void QorVideoApp::makeDocumentCore() {
  // 8. project store, playback controller, exporter; the player follows the
  //    store; the take stores and the media tracker get weak references
  //    (titles and other motion clips need no set-up: every composition
  //    carries render services that draw them with the motion renderer)
  store_ = std::make_unique<ProjectStore>();
  done("store");
  playback_ = std::make_unique<PlaybackController>();
  done("playback");
  exporter_ = std::make_unique<Exporter>();
  // Subject mattes for behind-subject titles and subject-masked effects:
  // the export asks for the matte of the very frame; the preview never
  // waits for one and asks for the missing ones to be baked.
  playback_->setSubjectMattes(SubjectMaskCache::renderProvider());
  exporter_->setSubjectMattes(SubjectMaskCache::renderProvider());
  done("exporter");
}

void QorVideoApp::sweepLeftovers() {
  // Partial files that exports and proxies killed in an earlier run left
  // behind (the proxy folder is the application's own, on the local disk;
  // its worker has not started in this process unless an earlier
  // application object, in a test, started it).
  Exporter::sweepRecentFolders();
  if (!ProxyMedia::shared().isWorking())
    for (const QString& path : ProxyMedia::sweepPartials(ProxyMedia::shared().directory()))
      Log::line(QStringLiteral("proxy"),
                QStringLiteral("removed the stale partial file %1").arg(path));
  // What a killed sign-in or fetch left: the sign-in browser's profile (its
  // session readable to anyone who reads the folder), a fetch's cookie
  // copy, an unfinished write of a cookie file.
  PlatformSignIn::shared().sweepLeftovers();
  // The copies of footage sound made for transcription, whatever ended the
  // process that made them, and the poster cache's unfinished writes.
  for (const QString& path : Transcription::sweepLeftovers(AppPaths::privateTemporaryFolder()))
    Log::line(QStringLiteral("transcription"),
              QStringLiteral("removed the stale sound copy %1").arg(path));
  RecentProjects::sweepLeftovers();
}

void QorVideoApp::attachPlayer() {
  // Proxies stand in for heavy sources wherever pictures are decoded for
  // the screen: the preview (its render services, through the player,
  // which asks for them at every revision) and the filmstrips (the half
  // rendition, else the full one).
  FilmstripCache::shared().setProxyLookup([](const QUrl& source) -> std::optional<QUrl> {
    const ProxyMedia::Found found = ProxyMedia::shared().proxies(source);
    return found.half ? found.half : found.full;
  });
  playback_->setProxyMedia(&ProxyMedia::shared());
  playback_->setVisualIndex(&VisualIndex::shared());
  playback_->setSourceIndexer(&SourceIndexer::shared());
  playback_->attach(*store_);
  done("playback.attach");
}

void QorVideoApp::makeTakeStores(QApplication& qtApp) {
  takes_ = std::make_unique<TakeStores>();
  takes_->music().setStore(store_.get());
  done("takes.music");
  takes_->voice().setStore(store_.get());
  done("takes.voice");
  takes_->video().setStore(store_.get());
  done("takes.video");
  takes_->caption().setStore(store_.get());
  done("takes.caption");
  takes_->enhance().setStore(store_.get());
  done("takes.enhance");
  MediaAvailability::shared().configure(*store_, *playback_);
  // Files moved in another program while the editor was in the background
  // show as missing when it comes back to the front.
  QObject::connect(&qtApp, &QGuiApplication::applicationStateChanged, &MediaAvailability::shared(),
                   [](Qt::ApplicationState state) {
                     if (state == Qt::ApplicationActive) MediaAvailability::shared().lookAgain();
                   });
  done("mediaAvailability.configure");
}

void QorVideoApp::makeSession() {
  // 9. agent session over the three
  session_ = std::make_unique<AgentSession>(*store_, *playback_, *exporter_);
  session_->setRunLoop(AgentRun::loop());
  session_->executor().takes = takes_.get();
  // Engine's hosted clients (transcription, sound generation) go to the
  // signed-in account's backend routes; imports and project loads detect log
  // footage and warm transcripts through them.
  HostedRoutes::install(QorProxy::hostedPort());
  // Footage indexing asks the model through the agent's model client.
  FootageCompletionClient::install();
  MediaImport::installNeighbours(importNeighbours());
  // The colour tools' reference: the saved looks' measurements and the last
  // reference the chat analysed for the open project.
  LookSources::install([session = session_.get()]() -> std::shared_ptr<const ReferenceSession> {
    return session->executor().reference;
  });
  done("session");
}

void QorVideoApp::makePersistence(QApplication& qtApp) {
  // 10. document controller (autosave, saves at quit and on SIGTERM), handed
  //     to the session and its executor; then the restore of the last
  //     project. Every document the store loads brings its own conversation.
  persistence_ = std::make_unique<ProjectPersistence>(*store_);
  persistence_->setPanels(filePanels());
  done("persistence");
  session_->setPersistence(persistence_.get());
  // The plan file beside the project follows the document's plan through
  // every change but a load (the menus' undo and redo too; the agent's plan
  // tools write the same file themselves). A load's change of plan is only
  // noted: the store counts the load after it publishes the document, so the
  // check runs once the store is done.
  QObject::connect(store_.get(), &ProjectStore::stateChanged, store_.get(), [this] {
    const qint64 loads = store_->loadCount();
    QMetaObject::invokeMethod(
        store_.get(),
        [this, loads] {
          const std::optional<EditPlan>& plan = store_->state().plan;
          if (plan == followedPlan_) return;
          followedPlan_ = plan;
          if (store_->loadCount() == loads) PlanSidecar::follow(persistence_.get(), plan);
        },
        Qt::QueuedConnection);
  });
  QObject::connect(store_.get(), &ProjectStore::loadCountChanged, session_.get(),
                   [session = session_.get()] { session->switchDocument(); });
  // At quit and on SIGTERM, as the project is saved: a run under way is
  // saved as stopped, and conversation saves still queued reach the disk
  // before the process ends.
  QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, session_.get(),
                   [session = session_.get()] { ConversationAtExit::save(*session); });
  QObject::connect(
      &TerminationSignal::instance(), &TerminationSignal::received, session_.get(),
      [session = session_.get()] { ConversationAtExit::save(*session); }, Qt::DirectConnection);
  done("session.persistence");
  // After a process that did not quit normally, the launch says so and
  // what the restore brought back, in the window's notice.
  if (uncleanExit_)
    QObject::connect(persistence_.get(), &ProjectPersistence::launchRestoreFinished,
                     persistence_.get(), [this] {
                       if (!persistence_->launchRestore()) return;
                       launchNotice_ = CrashNotice::text(*persistence_->launchRestore());
                       showLaunchNotice();
                     });
  // The restore reads on a pool thread, so the window shows and paints while
  // a large document is still being read; the document reaches the store on
  // the main thread when it is ready.
  persistence_->restoreOnLaunchAsync();
  done("restoreOnLaunch");
}

void QorVideoApp::startBridge() {
  // 11. MCP bridge: the core objects and its own executor without the
  //     document controller; listeners only when the user turned them on
  MCPBridge& bridge = MCPBridge::shared();
  bridge.store = store_.get();
  bridge.playback = playback_.get();
  bridge.exporter = exporter_.get();
  bridge.session = session_.get();
  bridge.persistence = persistence_.get();
  bridge.takes = takes_.get();
  AgentExecutor bridgeExecutor;  // no document controller
  bridgeExecutor.caller = ToolCaller::outsideAgent;
  bridgeExecutor.store = store_.get();
  bridgeExecutor.playback = playback_.get();
  bridgeExecutor.exporter = exporter_.get();
  bridgeExecutor.takes = takes_.get();
  bridge.executor = bridgeExecutor;
  // The bridge's reference tools remember nothing of the project before.
  QObject::connect(store_.get(), &ProjectStore::loadCountAboutToChange, store_.get(), [] {
    if (auto& executor = MCPBridge::shared().executor) executor->reference = newReferenceSession();
  });
  bridge.stopOnExit();
  done("mcp.bridge");
  if (UserDefaults::standard().boolValue(QStringLiteral("qor.mcp.enabled"))) {
    bridge.startSocket();
    done("mcp.socket");
    MCPHTTPServer::shared().start();
    done("mcp.http");
  }
}

QorVideoApp::~QorVideoApp() = default;

void QorVideoApp::homeShown() { idleRelease_->homeShown(mainWindow()); }

void QorVideoApp::showLaunchNotice() {
  if (!launchNotice_ || !uiState_ || !window_) return;
  uiState_->setImportNotice(*launchNotice_);
  launchNotice_.reset();
}

void QorVideoApp::setLaunchArguments(const QStringList& arguments) {
  const QString suffix = QLatin1Char('.') + ProjectFile::extension();
  projectNamedAtLaunch_ = std::any_of(arguments.begin(), arguments.end(), [&](const QString& a) {
    const QUrl url(a);
    const QString path = url.isLocalFile() ? url.toLocalFile() : a;
    return path.endsWith(suffix, Qt::CaseInsensitive);
  });
}

MainWindow& QorVideoApp::mainWindow() {
  if (!window_) {
    uiState_ = std::make_unique<EditorUIState>();
    // The selection holds only items of the open document.
    uiState_->followDocument(*store_);
    // The agent's tools follow the editor's magnet setting from here on.
    session_->executor().editor = uiState_.get();
    if (auto& bridgeExecutor = MCPBridge::shared().executor)
      bridgeExecutor->editor = uiState_.get();
    // The editor state's cursors and pointer reach the window system here.
    cursorOverride_ = std::make_unique<CursorOverride>(uiState_->cursors());
    uiState_->autoscroller().setPointerSource(&KeyWindowPointer::read);
    window_ = std::make_unique<MainWindow>();
    window_->followProject(*store_, *persistence_);
    // The window opens where and as large as it was when it last closed.
    window_->rememberFrameIn(UserDefaults::standard());
    window_->restoreFrame();
    // The root view restores the open project's chat when it is first shown.
    // The first-run introduction, the library and the sound browser are
    // placed as their views land.
    RootView::Environment environment{*store_,
                                      *uiState_,
                                      *session_,
                                      *persistence_,
                                      UserDefaults::standard(),
                                      NotificationHub::shared()};
    // The first-run introduction, unless the launch named a project to open.
    environment.firstRun = {[this](EditorUIState& ui) {
                              if (!projectNamedAtLaunch_)
                                QorCeremonyController::shared().presentIfNeeded(ui);
                            },
                            [] { QorCeremonyController::shared().abandon(); },
                            [] { return QorCeremonyController::shared().isPresenting(); }};
    environment.settingsSheet = [this](QWidget* parent) -> QWidget* {
      return new SettingsSheet(
          {*store_, *uiState_, *keyBindings_, UserDefaults::standard(), nullptr, nullptr, nullptr,
           [] { VoiceRegistry::shared().removeAll(); }, nullptr,
           QCoreApplication::applicationVersion()},
          parent);
    };
    // The sound browser reads the project player's playhead, nothing more.
    environment.soundsSheet = [this](QWidget* parent) -> QWidget* {
      return new SoundBrowserSheet({*store_, [this] { return playback_->currentTime(); }}, parent);
    };
    auto* root = new RootView(std::move(environment));
    window_->setContent(root);
    // Settings that are not being kept are said over the window and its sheets.
    new SettingsNotice(root, UserDefaults::standard());
    // The projects home, where every launch begins.
    root->projectsHomeSlot()->setContent(
        new LaunchScreen({*store_, *persistence_, *uiState_, *session_, NotificationHub::shared(),
                          RecentProjects::shared()}));
    // The update pill over every screen; it shows only while an update waits.
    root->updatePillSlot()->setContent(new UpdatePill(UpdateManager::shared()));
    QObject::connect(&UpdateManager::shared(), &UpdateManager::changed, root,
                     &RootView::overlaysChanged);
    root->overlaysChanged();
    // The header's export progress follows the one exporter.
    root->editor()->canvas()->followExporter(*exporter_);
    // The timeline panel moves time through the player; the adapter is the
    // player's child, so it outlives the window's views.
    auto* playhead = new PlayerPlayhead(*playback_, playback_.get());
    auto* timeline = new TimelineStripView(*store_, *uiState_, *playhead, *keyBindings_);
    timeline->toolbar().setTitleFactory(&TextCreate::titleClip);
    root->editor()->canvas()->timelineSlot()->setContent(timeline);
    // The library: its button in the header, its panel beside the preview
    // while it is open (made afresh at every opening); both window children.
    root->editor()->canvas()->libraryButtonSlot()->setContent(new LibraryButton(*uiState_));
    auto* mounts = new MountWatch(window_.get());
    new LibraryHost(
        *root->editor()->canvas()->librarySlot(), *store_, *uiState_,
        [this] {
          LibraryPanelState::Services s = LibraryPanelState::defaultServices(*store_);
          s.playheadTime = [this] { return playback_->currentTime(); };
          return s;
        },
        [mounts] { return LibraryPanel::defaultServices(mounts); }, window_.get());
    // The header's export button over the one exporter, and the connect button.
    root->editor()->canvas()->exportButtonSlot()->setContent(
        new ExportButton({*store_, *exporter_, UserDefaults::standard()}));
    root->editor()->canvas()->connectButtonSlot()->setContent(new ConnectAgentButton);
    // The live preview above the timeline, and the inspector column.
    auto* preview = new PreviewView(*store_, *uiState_, playback_->engine());
    preview->attachOverlays(*playback_);
    root->editor()->canvas()->previewSlot()->setContent(preview);
    InspectorEnvironment inspectorEnv(*store_, *uiState_, playback_->engine(),
                                      VideoCardServices::standard(playback_.get(), takes_.get()));
    inspectorEnv.session = session_.get();
    root->editor()->inspectorSlot()->setContent(new InspectorPanel(inspectorEnv));
    // The chat column, with the suggestion engine over the store (the
    // window's child: it lives as long as the views that show its pills).
    const auto transcriptLookup = [](const QUrl& url) -> std::optional<SpokenTranscript> {
      const std::optional<Transcript> t = Transcription::cached(url);
      if (!t) return std::nullopt;
      SpokenTranscript spoken{t->text, {}};
      for (const TranscriptWord& w : t->words) spoken.words.append({w.text, w.start, w.end});
      return spoken;
    };
    auto* ideas =
        new SuggestionEngine(*store_, NotificationHub::shared(), transcriptLookup, window_.get());
    ideas->setNeighbours(suggestionNeighbours(takes_->enhance()));
    auto* chat =
        new ChatColumn({*session_, *uiState_, *store_, NotificationHub::shared(), *ideas, *takes_});
    root->editor()->chatSlot()->setContent(chat);
    // The projects menu beside the chat header's projects-home button.
    chat->header()->projectsMenuSlot()->setContent(
        new ProjectsMenu({*persistence_, RecentProjects::shared()}));
    auto* menus = new MainMenus(
        *window_->menuBar(),
        {*store_, *persistence_, *uiState_, *keyBindings_, RecentProjects::shared(),
         [this] { return playback_->currentTime(); }, nullptr, [root] { root->presentImporter(); },
         [root] { root->presentFolderImporter(); }});
    QObject::connect(menus->checkForUpdates(), &QAction::triggered, window_.get(),
                     [window = window_.get()] { UpdateManager::shared().checkForUpdates(window); });
    transport_ = std::make_unique<PlaybackTransport>(*playback_);
    agentControl_ = std::make_unique<AgentSessionControl>(*session_);
    keyboard_ = std::make_unique<KeyboardMonitor>();
    keyboard_->setDictationAvailable(true);  // the chat composer dictates
    keyboard_->install({*store_, *transport_, *uiState_, *agentControl_});
    showLaunchNotice();
  }
  return *window_;
}

void QorVideoApp::open(const QString& argument, const QString& workingFolder) {
  open(QStringList{argument}, workingFolder);
}

void QorVideoApp::open(const QStringList& arguments, const QString& workingFolder) {
  QList<QUrl> media;
  for (const QString& argument : arguments) {
    const OpenRequest request = OpenRequest::classify(argument, workingFolder);
    switch (request.route) {
      case OpenRequest::Route::signInCallback:
        QorAccount::shared().handleCallback(request.url);
        break;
      case OpenRequest::Route::project:  // read off the main thread, loaded when ready
        persistence_->openAsync(request.url.toLocalFile());
        break;
      case OpenRequest::Route::importMedia:
        if (request.url.isLocalFile()) {
          media.append(request.url);
        } else {
          Log::line(QStringLiteral("qor"),
                    QStringLiteral("not importing %1: not a local file")
                        .arg(request.url.toDisplayString(QUrl::RemoveUserInfo)));
        }
        break;
    }
  }
  // Separate imports would each land when their own probing ends, in no
  // set order; one import keeps the arguments' order. The importer's own
  // rule decides whether the media also goes onto the timeline; its report
  // is not shown here.
  if (media.isEmpty()) return;
  MediaImport::importFiles(media, *store_, std::nullopt);
  // Media named to a running qor (a second launch hands its files over) is
  // what the user asked to see: the editor comes back from the projects
  // home with it.
  if (uiState_) {
    uiState_->setIsShowingProjects(false);
    uiState_->setHasEnteredEditor(true);
  }
}
