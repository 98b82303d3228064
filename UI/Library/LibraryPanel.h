#pragma once
// The library card beside the preview, over one LibraryPanelState (made
// afresh for every opening, so each starts in the project with an empty
// query and nothing selected). Top to bottom: the search field, the scope
// chips (Project, one per attached source with "Show in File Manager" and
// "Remove from project" on its context menu, then the add-source menu),
// the preview of the selected item, the content (the results while the
// query is a search, else the source's or the project's grid) and the
// footer.
//
// On screen it warms the picture-search models, takes the keyboard into
// its field when the focus token is above 0 (and whenever it grows), and
// closes on a click elsewhere. A volume mounted or unmounted rescans the
// current source. Without the picture-search models the footer says so (and
// how to get them) in place of the summary, and no file counts as still
// being looked at. It keeps its frame, in window coordinates, in
// EditorUIState::libraryPanelFrame. The footer's count of files still
// being indexed is worked out once per index epoch and file list, not at
// every paint. Main thread.

#include "Engine/Library/LibraryPanelState.h"
#include "UI/Library/LibraryTexts.h"
#include "UI/Library/LibraryThumbs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class EditorUIState;
class LibraryClickAway;
class LibraryFooter;
class LibraryGrid;
class LibraryPreview;
class LibraryResults;
class LibrarySearchField;
class MountWatch;
class ProjectStore;
class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QStackedWidget;
class ScopeChip;
class VisualIndex;

class LibraryPanel : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    std::function<bool()> vavozConnected;
    std::function<void(QString)> reveal;  // shows a folder in the file manager
    // The folder picker; none when cancelled.
    std::function<std::optional<QString>(QWidget*)> pickFolder;
    std::function<QList<MediaSource>()> offers;  // sources on this computer
    std::function<void(QWidget*)> presentVavoz;  // the Vavoz sheet
    std::function<LibraryTexts::VisualStatus()> visualStatus;
    // Project scope: how many of these files have no picture index yet.
    std::function<int(QList<QUrl>)> notIndexed;
    std::function<void()> warm;  // loads the picture-search models
    // Why search by picture has no models, when it has none and no install
    // runs (the sentence says how to get them); none when they are there.
    // Without models nothing counts as waiting for its index. Empty: models
    // present.
    std::function<std::optional<QString>()> modelsMissing;
    // The picture index whose status and epoch refresh the footer; none:
    // the shared one.
    VisualIndex* visualIndex = nullptr;
    LibraryThumbs::Grab grab;
    MountWatch* mounts = nullptr;  // volumes coming and going; not owned
    bool closeOnClickAway = true;
  };
  // Real neighbours: the Vavoz client, the desktop's file manager and file
  // dialog, the platform's mount notices, and the picture index `index`
  // (none: the shared one): its status, and its sidecars for the count of
  // files not indexed yet.
  static Services defaultServices(MountWatch* mounts, VisualIndex* index = nullptr);
  // The footer's form of the index's status.
  static LibraryTexts::VisualStatus visualStatusOf(const VisualIndex::Status& status);

  // Takes `state` (it becomes the panel's child).
  LibraryPanel(LibraryPanelState* state, ProjectStore& store, EditorUIState& ui, Services services,
               QWidget* parent = nullptr);
  ~LibraryPanel() override;

  LibraryPanelState& state() const { return *state_; }
  LibrarySearchField* searchField() const { return search_; }
  QList<ScopeChip*> chips() const;
  QAbstractButton* addSourceButton() const { return addSource_; }
  LibraryGrid* grid() const { return grid_; }
  LibraryResults* results() const { return results_; }
  LibraryPreview* preview() const { return preview_; }
  LibraryFooter* footer() const { return footer_; }
  // Whether the results list is the content shown.
  bool showsResults() const;

  // The footer's line and the files still waiting for their picture index.
  QString footerText() const;
  int notIndexedCount() const;

  // The folder picker's answer, as a pick would give it.
  void addFolder(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<QString> modelsMissing() const;
  void refreshChips();
  void refreshContent();
  void refreshFooter();
  void refreshPreview();
  void focusField();
  void reportFrame();
  void chipMenu(const MediaSource& source, QPoint global);
  void openAddSourceMenu();
  void select(int item, bool fromResults);
  void add(int item, bool fromResults);

  LibraryPanelState* state_;
  ProjectStore& store_;
  EditorUIState& ui_;
  Services services_;
  LibraryThumbs* thumbs_;
  LibrarySearchField* search_;
  QScrollArea* chipArea_;
  QWidget* chipRow_;
  QHBoxLayout* chipLayout_;
  QList<QPointer<ScopeChip>> chips_;
  QAbstractButton* addSource_;
  LibraryPreview* preview_;
  QWidget* previewBox_;
  QStackedWidget* content_;
  LibraryGrid* grid_;
  LibraryResults* results_;
  LibraryFooter* footer_;
  LibraryClickAway* clickAway_ = nullptr;
  // The not-indexed count of the project scope, by index epoch and files.
  mutable std::optional<std::pair<int, QList<QUrl>>> countedFor_;
  mutable int counted_ = 0;
};
