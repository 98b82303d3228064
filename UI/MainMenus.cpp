#include "UI/MainMenus.h"

#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/Timeline/TimelineClipboardActions.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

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

// Sends a standard text action ("cut", "copy", "paste", "selectAll") to the
// focused text field of the active window; false, doing nothing, when no
// text field has focus.
bool sendToFocusedText(const char* action) {
  QWidget* focus = QApplication::focusWidget();
  if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QTextEdit*>(focus) &&
      !qobject_cast<QPlainTextEdit*>(focus))
    return false;
  QMetaObject::invokeMethod(focus, action);
  return true;
}

}  // namespace

MainMenus::MainMenus(QMenuBar& bar, Objects objects) : QObject(&bar), objects_(objects) {
  ProjectPersistence& persistence = objects_.persistence;
  ProjectStore& store = objects_.store;
  EditorUIState& ui = objects_.uiState;

  QMenu* file = bar.addMenu(QStringLiteral("File"));
  newProject_ = addCommand(file, QStringLiteral("New Project"), QKeySequence(Qt::CTRL | Qt::Key_N),
                           [&persistence] { persistence.newProjectKeepingWork(); });
  openProject_ =
      addCommand(file, QStringLiteral("Open Project…"), QKeySequence(Qt::CTRL | Qt::Key_O),
                 [&persistence] { persistence.open(); });
  openRecent_ = file->addMenu(QStringLiteral("Open Recent"));
  connect(openRecent_, &QMenu::aboutToShow, this, &MainMenus::rebuildRecent);
  importMedia_ = addCommand(file, QStringLiteral("Import…"), QKeySequence(), [this] {
    if (objects_.importMedia) objects_.importMedia();
  });
  importMedia_->setEnabled(bool(objects_.importMedia));
  importFolder_ = addCommand(file, QStringLiteral("Import Folder…"), QKeySequence(), [this] {
    if (objects_.importFolder) objects_.importFolder();
  });
  importFolder_->setEnabled(bool(objects_.importFolder));
  file->addSeparator();
  saveProject_ =
      addCommand(file, QStringLiteral("Save Project"), QKeySequence(Qt::CTRL | Qt::Key_S),
                 [&persistence] { persistence.save(); });
  saveProjectAs_ = addCommand(file, QStringLiteral("Save Project As…"),
                              QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S),
                              [&persistence] { persistence.saveAs(); });
  file->addSeparator();
  quit_ = addCommand(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [this] {
    if (objects_.quit)
      objects_.quit();
    else
      QApplication::closeAllWindows();
  });
  quit_->setMenuRole(QAction::QuitRole);
  // From every window of the application, the first-run introduction's
  // panel and other windows without this menu bar included.
  quit_->setShortcutContext(Qt::ApplicationShortcut);

  QMenu* edit = bar.addMenu(QStringLiteral("Edit"));
  undo_ = addCommand(edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                     [&store] { store.undo(); });
  redo_ = addCommand(edit, QStringLiteral("Redo"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
                     [&store] { store.redo(); });
  edit->addSeparator();
  cut_ = addCommand(edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] {
    if (!sendToFocusedText("cut")) cutTimeline();
  });
  copy_ =
      addCommand(edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [&store, &ui] {
        if (!sendToFocusedText("copy")) ui.copyToClipboard(ui.selectedIDs(), store);
      });
  paste_ = addCommand(edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] {
    if (!sendToFocusedText("paste")) pasteTimeline(false);
  });
  pasteInsert_ = addCommand(edit, QStringLiteral("Paste Insert"),
                            QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_V), [this] {
                              if (!sendToFocusedText("paste")) pasteTimeline(true);
                            });
  selectAll_ = addCommand(edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
                          [&store, &ui] {
                            if (!sendToFocusedText("selectAll"))
                              TimelineClipboardActions::selectAll(store, ui);
                          });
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

  QMenu* help = bar.addMenu(QStringLiteral("Help"));
  checkForUpdates_ = help->addAction(QStringLiteral("Check for Updates…"));

  qApp->installEventFilter(this);
}

bool MainMenus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  auto* bar = qobject_cast<QWidget*>(parent());
  if (!widget || !bar || widget->window() != bar->window()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const QKeySequence pressed(key->keyCombination());
  if (pressed != undo_->shortcut() && pressed != redo_->shortcut()) return false;
  // Kept from the field and left unaccepted: the shortcut map runs the action.
  event->ignore();
  return true;
}

void MainMenus::cutTimeline() {
  EditorUIState& ui = objects_.uiState;
  const QSet<QUuid> ids = ui.selectedIDs();
  if (!ui.copyToClipboard(ids, objects_.store)) return;
  EditorOps::deleteItems(ids, objects_.store, ui.packOptions());
  ui.deselectAll();
}

void MainMenus::pasteTimeline(bool insert) {
  EditorUIState& ui = objects_.uiState;
  const TimelineClipboard clipboard = ui.clipboard();
  if (clipboard.isEmpty()) return;
  const QList<QUuid> ids = EditorOps::pasteAll(
      clipboard.videos, clipboard.audio, clipboard.motions, objects_.playheadSeconds(),
      insert ? EditorOps::DropMode::insert : EditorOps::DropMode::overwrite, objects_.store,
      ui.packOptions());
  const QSet<QUuid> pasted(ids.begin(), ids.end());
  ui.select(pasted, ids.isEmpty() ? std::nullopt : std::optional(ids.first()));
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
