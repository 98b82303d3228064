#pragma once
// The projects home, where work begins. One scrolling column, at most
// 560 pt wide and centred: the word mark, "What are we making?", the
// tagline, the drop well with the composer (StartWell), the staged row while
// this screen's imports have staged clips or sounds, and up to five recent
// projects under "your projects" with "Open…". At the top trailing corner:
// the outside-agents button's slot and the profile menu. The whole screen
// takes file drops.
//
// Ways out, each leaving the editor to the root view's rule:
//   first prompt      the composer: start action, then the session
//   dropped files     resolve; a ".qor" among them opens (alone); else
//                     stage(): start action, import, staged ids, notice
//   browse click      the open panel; a ".qor" opens; else the same import
//   folder choice     the folder panel; the folder's media, the same import
//   "Open…", a row    isShowingProjects = false, then the controller opens
//   "Start editing"   isShowingProjects = false, hasEnteredEditor = true
// The start action starts a fresh project unless the open document is an
// untouched fresh home document. Staged ids live while the screen is on
// screen and start empty each time it comes on screen; what they show is
// derived from the document, so an undone import leaves the row.
//
// Main thread only; drops resolve on pool threads and imports are awaited.

#include "Engine/Model/VideoClip.h"
#include "Engine/Sources/MediaScan.h"
#include "UI/Common/DropItemProvider.h"
#include "UI/Home/LaunchRecentRow.h"
#include "UI/Home/ProjectPoster.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AgentSession;
class ChatSignInCard;
class ColumnSlot;
class EasedValue;
class EditorUIState;
class FilmstripCache;
class NotificationHub;
class ProfileMenu;
class ProjectPersistence;
class ProjectStore;
class QLabel;
class QorAccount;
class QScrollArea;
class QVBoxLayout;
class StartWell;
struct AudioClip;

class LaunchScreen : public QWidget {
  Q_OBJECT

 public:
  static const QString kHeading;  // "What are we making?"
  static const QString kTagline;
  static constexpr int kRecentRows = 5;

  struct Environment {
    ProjectStore& store;
    ProjectPersistence& persistence;
    EditorUIState& ui;
    AgentSession& session;
    NotificationHub& hub;
    RecentProjects& recents;
    QorAccount* account = nullptr;  // none: the shared account
    // MediaImport::importFiles over the store with no placement.
    std::function<QCoro::Task<MediaScan::Report>(QList<QUrl>)> importFiles = nullptr;
    // The browse click's open panel: the chosen files and folders, none when
    // cancelled. Default: a file dialog for media and ".qor" projects.
    std::function<std::optional<QList<QUrl>>(QWidget* parent)> chooseFiles = nullptr;
    // The folder choice's panel: the chosen folder, none when cancelled.
    // Default: a folder dialog.
    std::function<std::optional<QUrl>(QWidget* parent)> chooseFolder = nullptr;
    // Where staged thumbnails take their frames; none: the shared cache.
    FilmstripCache* filmstrip = nullptr;
    // The recent rows' services (the Trash, the file manager, the question).
    std::function<std::optional<QString>(const QString&)> moveToTrash = nullptr;
    std::function<void(const QString&)> reveal = nullptr;
    std::function<bool(QWidget*, const QString&, const QString&)> confirm = nullptr;
    ProjectPoster::Loader poster = nullptr;
    // Whether an account is signed in (the composer); none: the account.
    std::function<bool()> isSignedIn = nullptr;
  };

  explicit LaunchScreen(Environment environment, QWidget* parent = nullptr);
  ~LaunchScreen() override;

  // ---- Derived values ------------------------------------------------------
  QList<VideoClip> stagedClips() const;
  QList<AudioClip> stagedAudio() const;
  QString stagedLine() const;
  const QSet<QUuid>& stagedIDs() const { return stagedIDs_; }

  // ---- Actions -------------------------------------------------------------
  // The start action handed to the composer.
  void startFresh();
  // Opens the first ".qor" (any case) of `urls` and returns true; false when
  // there is none.
  bool openIfProject(const QList<QUrl>& urls);
  // Start action, import, staged ids, notice. Main thread.
  QCoro::Task<> stage(QList<QUrl> urls);
  // The browse click.
  void pickFiles();
  // The folder choice beside it.
  void pickFolder();
  void openProject();   // "Open…"
  void startEditing();  // "Start editing"
  void openRecent(const QString& path);
  // The drop handler: resolves the items, then opens or stages.
  QCoro::Task<> drop(DropItemProviders providers);

  // ---- Parts (tests, the app's wiring) -------------------------------------
  StartWell* well() const { return well_; }
  QWidget* stagedRow() const { return stagedRow_; }
  QLabel* stagedLineLabel() const { return stagedLabel_; }
  QAbstractButton* startEditingButton() const { return startEditing_; }
  QWidget* recentSection() const { return recentSection_; }
  QAbstractButton* openButton() const { return open_; }
  QList<LaunchRecentRow*> recentRows() const;
  ProfileMenu* profileMenu() const { return profile_; }
  ColumnSlot* connectAgentSlot() const { return connect_; }
  ChatSignInCard* signInCard() const;
  bool isDropTargeted() const { return dropTargeted_; }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QSet<QUuid> timelineIDs() const;
  void setDropTargeted(bool targeted);
  void refreshStaged();
  void refreshRecents();
  void placeCorner();
  void showSignInCard();
  // isShowingProjects = false, then stage(), then the composer's focus.
  void stageChosen(QList<QUrl> urls);

  Environment env_;
  QSet<QUuid> stagedIDs_;
  bool dropTargeted_ = false;
  QScrollArea* scroll_;
  QWidget* content_;
  QVBoxLayout* column_;
  StartWell* well_;
  QWidget* stagedRow_;
  QWidget* stagedTiles_ = nullptr;
  QScrollArea* stagedScroll_;
  QLabel* stagedLabel_;
  QAbstractButton* startEditing_;
  QWidget* recentSection_;
  QVBoxLayout* recentList_;
  QAbstractButton* open_;
  QWidget* corner_;
  ColumnSlot* connect_;
  ProfileMenu* profile_;
  QWidget* dropTint_;
  EasedValue* tint_;
  QPointer<ChatSignInCard> signInCard_;
  QVBoxLayout* wellColumn_ = nullptr;
};
