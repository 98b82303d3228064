#include "UI/MainMenus.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectFile.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include "support/RecordBuilders.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <memory>

namespace {

// The menus over private objects: defaults, recent list, store, controller.
struct MainMenusTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  KeyBindingsStore keyBindings{defaults};
  NotificationHub hub;
  ProjectStore store;
  ProjectPersistence persistence{store, options()};
  EditorUIState ui{defaults, ShortcutPreset::qor};
  QMenuBar bar;
  MainMenus menus{bar, {store, persistence, ui, keyBindings, recents}};

  ProjectPersistence::Options options() {
    ProjectPersistence::Options o;
    o.saveOnQuit = false;
    o.saveOnTermination = false;
    o.defaults = &defaults;
    o.recents = &recents;
    o.hub = &hub;
    o.dataRoot = root.path() + QStringLiteral("/data");
    return o;
  }

  QString project(const QString& fileName, const QString& documentName) {
    ProjectState state;
    state.name = documentName;
    const QString path = root.path() + QLatin1Char('/') + fileName;
    ProjectFile::save(state, path);
    return path;
  }

  // What the submenu shows when the user opens it (mnemonic marks resolved).
  QStringList recentTitles() {
    emit menus.openRecent()->aboutToShow();
    QStringList titles;
    for (QAction* item : menus.openRecent()->actions()) titles << item->iconText();
    return titles;
  }

  void rename(const QString& name) {
    store.mutate([&](ProjectState& s) { s.name = name; });
  }
};

TEST_F(MainMenusTest, MenusHoldTheCommandsWithTheirShortcuts) {
  QStringList menuTitles;
  for (QAction* menu : bar.actions()) menuTitles << menu->text();
  EXPECT_EQ(menuTitles, (QStringList{"File", "Edit", "View", "Help"}));

  const struct {
    QAction* action;
    const char* title;
    const char* shortcut;
  } cases[] = {
      {menus.newProject(), "New Project", "Ctrl+N"},
      {menus.openProject(), "Open Project…", "Ctrl+O"},
      {menus.importMedia(), "Import…", ""},
      {menus.importFolder(), "Import Folder…", ""},
      {menus.saveProject(), "Save Project", "Ctrl+S"},
      {menus.saveProjectAs(), "Save Project As…", "Ctrl+Shift+S"},
      {menus.quit(), "Quit", "Ctrl+Q"},
      {menus.undo(), "Undo", "Ctrl+Z"},
      {menus.redo(), "Redo", "Ctrl+Shift+Z"},
      {menus.cut(), "Cut", "Ctrl+X"},
      {menus.copy(), "Copy", "Ctrl+C"},
      {menus.paste(), "Paste", "Ctrl+V"},
      {menus.pasteInsert(), "Paste Insert", "Ctrl+Shift+V"},
      {menus.selectAll(), "Select All", "Ctrl+A"},
      {menus.projectsHome(), "Projects Home", "Ctrl+Shift+H"},
      {menus.checkForUpdates(), "Check for Updates…", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.action->text(), QString::fromUtf8(c.title));
    EXPECT_EQ(c.action->shortcut().toString(QKeySequence::PortableText),
              QString::fromLatin1(c.shortcut))
        << c.title;
  }
}

TEST_F(MainMenusTest, ImportAndImportFolderFollowOpenRecentAndOpenTheirImporters) {
  QMenu* file = bar.actions().first()->menu();
  const QList<QAction*> items = file->actions();
  const qsizetype recent = items.indexOf(menus.openRecent()->menuAction());
  ASSERT_GE(recent, 0);
  EXPECT_EQ(items.value(recent + 1), menus.importMedia());
  EXPECT_EQ(items.value(recent + 2), menus.importFolder());
  EXPECT_FALSE(menus.importMedia()->isEnabled());  // nothing to open here
  EXPECT_FALSE(menus.importFolder()->isEnabled());

  QMenuBar other;
  int opened = 0;
  int folders = 0;
  MainMenus wired{other,
                  {store, persistence, ui, keyBindings, recents, [] { return 0.0; }, nullptr,
                   [&opened] { ++opened; }, [&folders] { ++folders; }}};
  ASSERT_TRUE(wired.importMedia()->isEnabled());
  wired.importMedia()->trigger();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(folders, 0);
  ASSERT_TRUE(wired.importFolder()->isEnabled());
  wired.importFolder()->trigger();
  EXPECT_EQ(folders, 1);
  EXPECT_EQ(opened, 1);
}

TEST_F(MainMenusTest, UndoAndRedoFollowTheStoreStacks) {
  rename(QStringLiteral("one"));
  store.undo();  // a fresh history: nothing left to undo, one step to redo
  EXPECT_FALSE(menus.undo()->isEnabled());
  EXPECT_TRUE(menus.redo()->isEnabled());

  menus.redo()->trigger();
  EXPECT_EQ(store.state().name, QStringLiteral("one"));
  EXPECT_TRUE(menus.undo()->isEnabled());
  EXPECT_FALSE(menus.redo()->isEnabled());

  menus.undo()->trigger();
  EXPECT_TRUE(menus.redo()->isEnabled());
  rename(QStringLiteral("two"));  // a new change clears what could be redone
  EXPECT_TRUE(menus.undo()->isEnabled());
  EXPECT_FALSE(menus.redo()->isEnabled());

  // Loading a document forgets the history.
  store.load(ProjectState());
  EXPECT_FALSE(menus.undo()->isEnabled());
  EXPECT_FALSE(menus.redo()->isEnabled());
}

TEST_F(MainMenusTest, UndoIsDisabledBeforeAnyChange) {
  EXPECT_FALSE(menus.undo()->isEnabled());
  EXPECT_FALSE(menus.redo()->isEnabled());
  menus.undo()->trigger();
  EXPECT_EQ(store.revision(), 0);
}

TEST_F(MainMenusTest, AgentToggleFollowsTheChatColumnAndThePreset) {
  const QKeySequence command(Qt::CTRL | Qt::Key_Backslash);
  const QKeySequence withAlt(Qt::ALT | Qt::CTRL | Qt::Key_Backslash);

  EXPECT_EQ(menus.toggleAgent()->text(), QStringLiteral("Hide Agent"));
  EXPECT_EQ(menus.toggleAgent()->shortcut(), command);

  menus.toggleAgent()->trigger();
  EXPECT_TRUE(ui.isChatCollapsed());
  EXPECT_EQ(menus.toggleAgent()->text(), QStringLiteral("Show Agent"));

  keyBindings.setPreset(ShortcutPreset::resolve);
  EXPECT_EQ(menus.toggleAgent()->shortcut(), withAlt);
  EXPECT_EQ(menus.toggleAgent()->text(), QStringLiteral("Show Agent"));

  menus.toggleAgent()->trigger();
  EXPECT_FALSE(ui.isChatCollapsed());
  EXPECT_EQ(menus.toggleAgent()->text(), QStringLiteral("Hide Agent"));

  for (ShortcutPreset other : {ShortcutPreset::premiere, ShortcutPreset::qor}) {
    keyBindings.setPreset(other);
    EXPECT_EQ(menus.toggleAgent()->shortcut(), command);
  }
}

TEST_F(MainMenusTest, ProjectsHomeRaisesTheProjectsFlag) {
  menus.projectsHome()->trigger();
  EXPECT_TRUE(ui.isShowingProjects());
}

// File › New over untitled work keeps that work as a dated project of the
// projects folder, remembered in the recent list, before the new document
// replaces it; an empty document leaves nothing behind.
TEST_F(MainMenusTest, NewProjectKeepsUnsavedWorkAsADatedProject) {
  const QString folder = persistence.projectsFolder();
  const auto keptFiles = [&] {
    return QDir(folder).entryList({QStringLiteral("*.qor")}, QDir::Files);
  };
  menus.newProject()->trigger();
  EXPECT_TRUE(keptFiles().isEmpty()) << "an empty document is not kept";

  store.mutate([](ProjectState& s) {
    s.name = QStringLiteral("Draft");
    s.clips.append(RecordBuilders::videoClip(0, 2));
  });
  menus.newProject()->trigger();
  EXPECT_TRUE(store.state().clips.isEmpty());
  const QStringList kept = keptFiles();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_TRUE(kept.first().startsWith(QStringLiteral("Draft \u2014 ")))
      << kept.first().toStdString();
  const QString path = folder + QLatin1Char('/') + kept.first();
  EXPECT_EQ(ProjectFile::load(path).state.clips.size(), 1);
  ASSERT_FALSE(recents.entries().isEmpty());
  EXPECT_EQ(recents.entries().first().path, RecentProjects::standardized(path));
}

TEST_F(MainMenusTest, OpenRecentIsEmptyWithoutRecentProjects) {
  EXPECT_TRUE(recentTitles().isEmpty());
}

TEST_F(MainMenusTest, OpenRecentListsFileNamesAndOpensTheChosenOne) {
  const QString older = project(QStringLiteral("Rock & Roll.qor"), QStringLiteral("rock"));
  const QString newer = project(QStringLiteral("trip.v2.qor"), QStringLiteral("trip"));
  recents.remember(older);
  recents.remember(newer);
  EXPECT_EQ(recentTitles(), (QStringList{"trip.v2", "Rock & Roll"}));

  // Rebuilt on every opening, not appended to.
  recents.forget(newer);
  const QStringList titles = recentTitles();
  ASSERT_EQ(titles, (QStringList{"Rock & Roll"}));

  menus.openRecent()->actions().first()->trigger();
  EXPECT_EQ(store.state().name, QStringLiteral("rock"));
  EXPECT_EQ(persistence.currentURL(), std::optional(older));
}

}  // namespace
