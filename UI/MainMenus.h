#pragma once
// The main window's File, Edit and View commands. They act on the objects
// handed in, which must outlive the menus; the menus read the current state
// each time they run.
//
//   File  New Project (Ctrl+N), Open Project… (Ctrl+O), Open Recent,
//         Save Project (Ctrl+S), Save Project As… (Shift+Ctrl+S)
//   Edit  Undo (Ctrl+Z), Redo (Shift+Ctrl+Z): always the project store's,
//         each disabled while its stack is empty
//   View  Projects Home (Shift+Ctrl+H); Hide Agent / Show Agent (Ctrl+\, or
//         Alt+Ctrl+\ with the "resolve" shortcut preset)
//
// "Open Recent" is rebuilt each time it opens: one item per recent project,
// in list order, titled with its file name without the extension.

#include <QObject>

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
  };

  // Adds the three menus to `bar`; the menus are owned by `bar`.
  MainMenus(QMenuBar& bar, Objects objects);

  QAction* newProject() const { return newProject_; }
  QAction* openProject() const { return openProject_; }
  QMenu* openRecent() const { return openRecent_; }
  QAction* saveProject() const { return saveProject_; }
  QAction* saveProjectAs() const { return saveProjectAs_; }
  QAction* undo() const { return undo_; }
  QAction* redo() const { return redo_; }
  QAction* projectsHome() const { return projectsHome_; }
  QAction* toggleAgent() const { return toggleAgent_; }

 private:
  void rebuildRecent();
  void updateUndoRedo();
  void updateToggleAgent();

  Objects objects_;
  QAction* newProject_ = nullptr;
  QAction* openProject_ = nullptr;
  QMenu* openRecent_ = nullptr;
  QAction* saveProject_ = nullptr;
  QAction* saveProjectAs_ = nullptr;
  QAction* undo_ = nullptr;
  QAction* redo_ = nullptr;
  QAction* projectsHome_ = nullptr;
  QAction* toggleAgent_ = nullptr;
};
