#pragma once
// The projects menu of the chat column's header: an icon button
// ("square.stack", tooltip "Projects  Ctrl+N new · Ctrl+O open") that prunes
// the recent list and opens a popover 296 pt wide below itself:
//   "New project"  Ctrl+N     closes, then ProjectPersistence::newProject()
//   "Open…"        Ctrl+O     closes, then ProjectPersistence::open()
//   only with recent projects: a divider, the heading "recent", and the
//   recent rows (poster 78 x 44, name in accent for the open project, age)
//   in a scroll area at most 260 pt tall; a click closes, then opens the
//   project. A row's context menu ("Show in File Manager", "Remove from
//   recent") leaves the popover open.
// The popover follows the recent list and the open project while it is open.
// Main thread only.

#include "Engine/Project/RecentProjects.h"
#include "UI/Home/MenuRow.h"
#include "UI/Home/ProjectPoster.h"

#include <QPointer>

#include <functional>

#include "UI/Common/HomePopover.h"
class ProjectPersistence;
class QorButton;
class QVBoxLayout;

// One recent row of the projects menu.
class ProjectsMenuRow : public RowButton {
  Q_OBJECT

 public:
  ProjectsMenuRow(RecentProjects::Entry entry, bool isOpen, ProjectPoster::Loader poster,
                  QWidget* parent = nullptr);
  const RecentProjects::Entry& entry() const { return entry_; }
  bool isOpenProject() const { return isOpen_; }
  // The name as drawn at the row's width: one line, shortened in the middle.
  QString shownName() const;
  QSize sizeHint() const override { return {280, 44 + 12}; }

 signals:
  void revealRequested();
  void forgetRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  RecentProjects::Entry entry_;
  bool isOpen_;
  QString age_;
};

class ProjectsMenu : public QWidget {
  Q_OBJECT

 public:
  struct Services {
    ProjectPersistence& persistence;
    RecentProjects& recents;
    std::function<void(const QString& path)> reveal = nullptr;  // default: the file manager
    ProjectPoster::Loader poster = nullptr;
  };

  explicit ProjectsMenu(Services services, QWidget* parent = nullptr);

  QorButton* trigger() const { return trigger_; }
  bool isPresented() const { return popover_ != nullptr; }
  HomePopover* popover() const { return popover_; }
  // Prunes the recent list, then opens the popover.
  void present();
  void dismiss();
  QList<MenuRow*> menuRows() const;
  QList<ProjectsMenuRow*> recentRows() const;

 private:
  void fill();

  Services s_;
  QorButton* trigger_;
  QPointer<HomePopover> popover_;
  // A child of the popover, which is deleted when it closes.
  QPointer<QWidget> content_;
};
