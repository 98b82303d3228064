#pragma once
// The whole content of the main window. Exactly one screen fills it: a
// blank background while the first-run introduction is being put up
// (`awaitingCeremony`), else the projects home while `isLaunchScreen`, else
// the editor (EditorView). Above the screen sits the save-failure banner,
// which pushes it down; over it float the import notice, which also names a
// project that could not be opened, and the update pill (bottom leading).
// Notices sit bottom-centre: 28 points above the foot of the projects home;
// in the editor, kNoticeGap above the foot of the canvas column's work area
// (centred on it), so they never cover the timeline's clips or lane
// headers, and above the open library's footer where they would reach over
// it. Notices adopted from elsewhere (a finished export's) stack above
// the import notice. The editor is the window-wide drop
// target and hosts the media file importer.
//
// Screen rule, re-evaluated on every change of its inputs:
//   awaitingCeremony                   -> blank
//   isShowingProjects                  -> projects home
//   the chat holds entries             -> editor
//   otherwise                          -> projects home unless hasEnteredEditor
//
// Reactions (the first-appearance ones run when the view is first shown):
//   first show       install the keyboard monitor; the first-run steps
//                    (hasEnteredEditor = false, present the introduction if
//                    needed, stop waiting when it is not active, a watchdog
//                    after watchdogMs and an un-hide guard after 1 s); restore
//                    the chat, raising isShowingProjects when it holds entries
//   isOnboardingActive -> false                     stop waiting
//   user turn count changes / a run starts          enter the editor
//   first timeline item while not entered           enter the editor
//   voice consent shown                             enter, chat expanded
//   "qor.projectOpened"                             hasEnteredEditor = true
//   "qor.projectReset"                              hasEnteredEditor = clips > 0
//   "qor.referenceSearch", "qor.captionAudition"    widenForCard() while the
//                                                   chat column is shown
// Entering the editor clears isShowingProjects, then sets hasEnteredEditor.
// `awaitingCeremony` only ever goes from true to false.
//
// Main thread only; drops resolve and read ".cube" files on pool threads.

#include "UI/Common/NoticePlace.h"
#include "UI/Shell/EditorDrop.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class AnimatedValue;
class AgentSession;
class ColumnSlot;
class EditorUIState;
class EditorView;
class ImportNotice;
class NotificationHub;
class ProjectPersistence;
class ProjectStore;
class QStackedLayout;
class SaveFailureBanner;
class UserDefaults;

class RootView : public QWidget, public NoticePlace {
  Q_OBJECT

 public:
  static inline const QString kOnboardedKey = QStringLiteral("qor.onboarded");
  // The notice a click on the sounds button shows while no sound browser is built.
  static inline const QString kNoSoundBrowser =
      QStringLiteral("The sound browser is not in this build.");
  static constexpr qreal kCardChatWidth = 440;
  // Between a notice's capsule and the foot of the editor's work area, points.
  static constexpr int kNoticeGap = 12;
  // Between two stacked notices' capsules, points.
  static constexpr int kNoticeSpacing = 8;

  // The first-run introduction's controller: puts the introduction up
  // (raising EditorUIState::isOnboardingActive) unless "qor.onboarded" is
  // set; tears it down unfinished; whether its panel exists. Until the
  // projects home lands there is no introduction: all three do nothing.
  struct FirstRun {
    std::function<void(EditorUIState&)> presentIfNeeded;
    std::function<void()> abandon;
    std::function<bool()> hasPanel;
  };

  struct Environment {
    ProjectStore& store;
    EditorUIState& uiState;
    AgentSession& session;
    ProjectPersistence& persistence;
    UserDefaults& defaults;
    NotificationHub& hub;
    FirstRun firstRun = {};
    // Installs the editor's keyboard monitor; run once, at the first show.
    std::function<void()> installKeyboardMonitor = {};
    // The media file importer: the chosen files, or none when cancelled.
    // Default: a file dialog for movies, sounds and pictures.
    std::function<std::optional<QList<QUrl>>(QWidget* parent)> chooseMediaFiles = {};
    // The folder importer (File › Import Folder…): the chosen folder, or
    // none when cancelled. Default: a folder dialog.
    std::function<std::optional<QUrl>(QWidget* parent)> chooseMediaFolder = {};
    // Sheets the neighbours provide; each is shown window-modal and closing
    // it clears its flag. Without one the flag is cleared at once; without
    // a sound browser the sounds button shows the notice kNoSoundBrowser.
    std::function<QWidget*(QWidget* parent)> settingsSheet = {};
    std::function<QWidget*(QWidget* parent)> soundsSheet = {};
    EditorDrop::Services dropServices = {};
    int watchdogMs = 4000;
    int unhideGuardMs = 1000;
  };

  explicit RootView(Environment environment, QWidget* parent = nullptr);
  ~RootView() override;

  enum class Screen { blank, projectsHome, editor };
  Screen screen() const;
  bool awaitingCeremony() const { return awaitingCeremony_; }
  bool isLaunchScreen() const;
  int timelineItemCount() const;
  int userTurnCount() const;

  // Widens the chat column to kCardChatWidth (eased) when it is narrower.
  void widenForCard();
  // The shared consent gate published whether its card is shown.
  void voiceConsentPresenting(bool presenting);

  // Places for the neighbours' views.
  ColumnSlot* projectsHomeSlot() const { return home_; }
  ColumnSlot* updatePillSlot() const { return pill_; }
  EditorView* editor() const { return editor_; }
  SaveFailureBanner* banner() const { return banner_; }
  ImportNotice* notice() const;
  bool isImporterPresented() const { return importerPresented_; }
  bool isSoundsPresented() const { return soundsPresented_; }

  // An overlay's content changed size or visibility (the update pill).
  void overlaysChanged() { placeOverlays(); }
  // Takes a notice shown by another view (a finished export's) into the
  // window's notice place: it becomes a child of this view, is placed with
  // the import notice and follows the layout until it is deleted.
  void adoptNotice(ImportNotice* notice) override;

  // Opens the media file importer (the "Import" button, File › Import…)
  // and imports the files chosen, reporting them in the notice; does
  // nothing while it is open.
  void presentImporter();
  // The importer's choice (the same path as its dialog's).
  void importChosen(const QList<QUrl>& urls);
  // Opens the folder importer (File › Import Folder…) and imports the
  // folder chosen, reporting it in the notice; nothing while an importer is
  // open.
  void presentFolderImporter();
  // The drop handler: starts the drop task and accepts at once.
  void drop(DropItemProviders providers);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void firstAppearance();
  void enterEditor();
  void stopAwaiting();
  void updateScreen();
  void followNotice();
  void placeOverlays();
  // The open library's footer in this view's coordinates; empty while the
  // library is closed.
  QRect libraryFooterRect() const;
  void presentSettings();
  void presentSounds();
  void followTimeline();

  Environment env_;
  bool awaitingCeremony_;
  bool appeared_ = false;
  bool importerPresented_ = false;
  bool soundsPresented_ = false;
  int lastUserTurns_ = 0;
  int lastItemCount_ = 0;
  QStackedLayout* screens_;
  QWidget* blank_;
  ColumnSlot* home_;
  EditorView* editor_;
  SaveFailureBanner* banner_;
  ColumnSlot* pill_;
  QPointer<ImportNotice> notice_;
  QList<QPointer<ImportNotice>> adopted_;
  AnimatedValue* widen_ = nullptr;  // the chat's width on its way to a card's room
};
