#pragma once
// The main window's File, Edit and View commands. They act on the objects
// handed in, which must outlive the menus; the menus read the current state
// each time they run.
//
//   File  New Project (Ctrl+N), Open Project… (Ctrl+O), Open Recent,
//         Import… (no shortcut: opens the media importer), Import Folder… (no shortcut: a
//         folder's media), Save Project (Ctrl+S), Save Project As…
//         (Shift+Ctrl+S); Quit (Ctrl+Q, from any window of the application): closes the
//         application's windows, which ends it the way
//         closing the main window does (the document is saved at quit)
//   Edit  Undo (Ctrl+Z), Redo (Shift+Ctrl+Z): always the project store's,
//         each disabled while its stack is empty
//         Cut (Ctrl+X), Copy (Ctrl+C), Paste (Ctrl+V), Paste Insert
//         (Shift+Ctrl+V), Select All (Ctrl+A): on the focused text field of
//         the active window when there is one (Paste Insert pastes plain
//         text), else on the timeline selection and clipboard; a paste lands
//         at the playhead and selects exactly what it pasted
//   View  Projects Home (Shift+Ctrl+H); Hide Agent / Show Agent (Ctrl+\, or
//         Alt+Ctrl+\ with the "resolve" shortcut preset)
//   Help  Check for Updates… (the application connects it)
//
// Undo and Redo never look at the focus: their keys reach the store even
// while a text field of the window has focus (the field would otherwise take
// them for its own text).
//
// "Open Recent" is rebuilt each time it opens: one item per recent project,
// in list order, titled with its file name without the extension.

#include <QObject>

#include <functional>

class EditorUIState;
class KeyBindingsStore;
class ProjectPersistence;
class ProjectStore;
class QAction;
class QMenu;
class QMenuBar;
class RecentProjects;

class MainMenus : public QObject {
  Q_OBJECT

 public:
  struct Objects {
    ProjectStore& store;
    ProjectPersistence& persistence;
    EditorUIState& uiState;
    KeyBindingsStore& keyBindings;
    RecentProjects& recents;
    // The playhead in timeline seconds, where pastes land.
    std::function<double()> playheadSeconds = [] { return 0.0; };
    // What Quit does; by default closes every window of the application.
    std::function<void()> quit = nullptr;
    // What Import… does: the window's media importer. Unset: the item is
    // disabled.
    std::function<void()> importMedia = nullptr;
    // What Import Folder… does: the window's folder importer. Unset: the
    // item is disabled.
    std::function<void()> importFolder = nullptr;
  };

  // Adds the three menus to `bar`; the menus are owned by `bar`.
  MainMenus(QMenuBar& bar, Objects objects);

  QAction* newProject() const { return newProject_; }
  QAction* openProject() const { return openProject_; }
  QMenu* openRecent() const { return openRecent_; }
  QAction* importMedia() const { return importMedia_; }
  QAction* importFolder() const { return importFolder_; }
  QAction* saveProject() const { return saveProject_; }
  QAction* saveProjectAs() const { return saveProjectAs_; }
  QAction* quit() const { return quit_; }
  QAction* undo() const { return undo_; }
  QAction* redo() const { return redo_; }
  QAction* cut() const { return cut_; }
  QAction* copy() const { return copy_; }
  QAction* paste() const { return paste_; }
  QAction* pasteInsert() const { return pasteInsert_; }
  QAction* selectAll() const { return selectAll_; }
  QAction* projectsHome() const { return projectsHome_; }
  QAction* toggleAgent() const { return toggleAgent_; }
  QAction* checkForUpdates() const { return checkForUpdates_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuildRecent();
  void updateUndoRedo();
  void updateToggleAgent();
  void cutTimeline();
  void pasteTimeline(bool insert);

  Objects objects_;
  QAction* newProject_ = nullptr;
  QAction* openProject_ = nullptr;
  QMenu* openRecent_ = nullptr;
  QAction* importMedia_ = nullptr;
  QAction* importFolder_ = nullptr;
  QAction* saveProject_ = nullptr;
  QAction* saveProjectAs_ = nullptr;
  QAction* quit_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* cut_ = nullptr;
  QAction* copy_ = nullptr;
  QAction* paste_ = nullptr;
  QAction* pasteInsert_ = nullptr;
  QAction* selectAll_ = nullptr;
  QAction* projectsHome_ = nullptr;
  QAction* toggleAgent_ = nullptr;
  QAction* checkForUpdates_ = nullptr;
};
