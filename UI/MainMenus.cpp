#include "UI/MainMenus.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include <functional>

namespace {

QAction* addCommand(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                    std::function<void()> action) {
  QAction* item = menu->addAction(title);
  item->setShortcut(shortcut);
  QObject::connect(item, &QAction::triggered, item, std::move(action));
  return item;
}

// A file name shown as a menu item: "&" would otherwise mark a mnemonic.
QString menuText(const QString& text) {
  QString escaped = text;
  return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

MainMenus::MainMenus(QMenuBar& bar, Objects objects) : QObject(&bar), objects_(objects) {
  ProjectPersistence& persistence = objects_.persistence;
  ProjectStore& store = objects_.store;
  EditorUIState& ui = objects_.uiState;

  QMenu* file = bar.addMenu(QStringLiteral("File"));
  newProject_ = addCommand(file, QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N),
                           [&persistence] { persistence.newProject(); });
  openProject_ =
      addCommand(file, QStringLiteral("Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O),
                 [&persistence] { persistence.open(); });
  openRecent_ = file->addMenu(QStringLiteral("Open Recent"));
  connect(openRecent_, &QMenu::aboutToShow, this, &MainMenus::rebuildRecent);
  file->addSeparator();
  saveProject_ =
      addCommand(file, QStringLiteral("Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S),
                 [&persistence] { persistence.save(); });
  saveProjectAs_ = addCommand(file, QStringLiteral("Save Project As…"),
                              QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S),
                              [&persistence] { persistence.saveAs(); });

  QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
  undo_ = addCommand(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     [&store] { store.undo(); });
  redo_ = addCommand(edit, QStringLiteral("Redo"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
                     [&store] { store.redo(); });
  // Every change of either stack moves the revision.
  connect(&store, &ProjectStore::revisionChanged, this, &MainMenus::updateUndoRedo);
  updateUndoRedo();

  QMenu* view = bar.addMenu(QStringLiteral("View"));
  projectsHome_ = addCommand(view, QStringLiteral("Projects Home"),
                             QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_H),
                             [&ui] { ui.setIsShowingProjects(true); });
  toggleAgent_ = addCommand(view, QString(), QKeySequence(),
                            [&ui] { ui.setIsChatCollapsed(!ui.isChatCollapsed()); });
  connect(&ui, &EditorUIState::isChatCollapsedChanged, this, &MainMenus::updateToggleAgent);
  connect(&objects_.keyBindings, &KeyBindingsStore::presetChanged, this,
          &MainMenus::updateToggleAgent);
  updateToggleAgent();
}

void MainMenus::rebuildRecent() {
  openRecent_->clear();
  ProjectPersistence& persistence = objects_.persistence;
  for (const RecentProjects::Entry& entry : objects_.recents.entries()) {
    const QString path = entry.path;
    QAction* item = openRecent_->addAction(menuText(QFileInfo(path).completeBaseName()));
    connect(item, &QAction::triggered, this, [&persistence, path] { persistence.open(path); });
  }
}

void MainMenus::updateUndoRedo() {
  undo_->setEnabled(!objects_.store.undoStack().isEmpty());
  redo_->setEnabled(!objects_.store.redoStack().isEmpty());
}

void MainMenus::updateToggleAgent() {
  toggleAgent_->setText(objects_.uiState.isChatCollapsed() ? QStringLiteral("Show Agent")
                                                           : QStringLiteral("Hide Agent"));
  const bool resolve = objects_.keyBindings.preset() == ShortcutPreset::resolve;
  toggleAgent_->setShortcut(resolve ? QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Backslash)
                                    : QKeySequence(Qt::CTRL | Qt::Key_Backslash));
}
