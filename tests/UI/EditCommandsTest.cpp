// Cut, Copy, Paste, Paste Insert and Select All: on the focused text field
// first, else on the timeline; Undo always on the store. Driven with real key
// presses in a shown, active window.

#include "UI/MainMenus.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Project/RecentProjects.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/RecordBuilders.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

VideoClip clip(double start, double length) {
  return RecordBuilders::videoClip(start, length, 0, QUrl(QStringLiteral("file:///media/a.mov")));
}

// A window with the menus, a text field and a focusable stand-in for the
// timeline, over a document of two clips: [0, 2) and [2, 5) on track 0.
struct EditCommandsTest : ::testing::Test {
  QTemporaryDir root;
  UserDefaults defaults{root.path() + QStringLiteral("/defaults.conf")};
  RecentProjects recents{defaults};
  KeyBindingsStore keyBindings{defaults};
  NotificationHub hub;
  ProjectStore store;
  ProjectPersistence persistence{store, options()};
  EditorUIState ui{defaults, ShortcutPreset::qor};
  double playhead = 2;
  QMainWindow window;
  MainMenus* menus = new MainMenus(*window.menuBar(), {store, persistence, ui, keyBindings, recents,
                                                       [this] { return playhead; }});
  QLineEdit* field = new QLineEdit;
  QWidget* timeline = new QWidget;
  VideoClip first = clip(0, 2);
  VideoClip second = clip(2, 3);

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

  void SetUp() override {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(field);
    timeline->setFocusPolicy(Qt::StrongFocus);
    timeline->setMinimumSize(200, 100);
    layout->addWidget(timeline);
    window.setCentralWidget(content);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ProjectState doc;
    doc.clips = {first, second};
    store.load(doc);
    field->setText(QStringLiteral("hello world"));
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
  }

  void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    target->setFocus();
    ASSERT_TRUE(target->hasFocus());
    QTest::keyClick(target, key, modifiers);
  }
};

TEST_F(EditCommandsTest, WithATextFieldFocusedTheCommandsActOnTheTextOnly) {
  ui.select({first.id}, first.id);
  const TimelineClipboard copied{{first}, {}, {}};
  ui.setClipboard(copied);
  const auto ctrl = Qt::ControlModifier;
  const auto shiftCtrl = Qt::ShiftModifier | Qt::ControlModifier;
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QAction* action;
    const char* fieldAfter;
    const char* systemClipboardAfter;
  } cases[] = {
      {"cut", Qt::Key_X, ctrl, menus->cut(), "", "hello world"},
      {"copy", Qt::Key_C, ctrl, menus->copy(), "hello world", "hello world"},
      {"paste", Qt::Key_V, ctrl, menus->paste(), "pasted", "pasted"},
      {"paste insert pastes plain text", Qt::Key_V, shiftCtrl, menus->pasteInsert(), "pasted",
       "pasted"},
  };
  for (bool fromMenu : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (fromMenu ? " from the menu" : " by key"));
      field->setText(QStringLiteral("hello world"));
      field->selectAll();
      QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
      if (fromMenu) {
        field->setFocus();
        c.action->trigger();
      } else {
        press(field, c.key, c.modifiers);
      }
      EXPECT_EQ(field->text().toStdString(), c.fieldAfter);
      EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.systemClipboardAfter);
      EXPECT_EQ(store.revision(), 1);  // only the load
      EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{first.id});
      EXPECT_EQ(ui.clipboard(), copied);
    }
  }

  field->deselect();
  press(field, Qt::Key_A, ctrl);
  EXPECT_EQ(field->selectedText(), field->text());
  EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{first.id});
}

TEST_F(EditCommandsTest, UndoActsOnTheStoreEvenFromATextField) {
  store.mutate([](ProjectState& s) { s.name = QStringLiteral("renamed"); });
  field->setText(QStringLiteral("typed"));
  press(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_NE(store.state().name, QStringLiteral("renamed"));
  EXPECT_EQ(field->text(), QStringLiteral("typed"));
  press(field, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
  EXPECT_EQ(store.state().name, QStringLiteral("renamed"));
}

TEST_F(EditCommandsTest, CutCopiesTheSelectionThenDeletesItAsOneStep) {
  ui.select({first.id}, first.id);
  press(timeline, Qt::Key_X, Qt::ControlModifier);
  ASSERT_EQ(ui.clipboard().videos.size(), 1);
  EXPECT_EQ(ui.clipboard().videos.first().id, first.id);
  ASSERT_EQ(store.state().clips.size(), 1);
  EXPECT_EQ(store.state().clips.first().id, second.id);
  EXPECT_TRUE(ui.selectedIDs().isEmpty());
  store.undo();
  EXPECT_EQ(store.state().clips.size(), 2);
}

TEST_F(EditCommandsTest, CutOrCopyWithNothingSelectedChangesNothing) {
  const TimelineClipboard earlier{{second}, {}, {}};
  ui.setClipboard(earlier);
  for (Qt::Key key : {Qt::Key_X, Qt::Key_C}) {
    press(timeline, key, Qt::ControlModifier);
    EXPECT_EQ(ui.clipboard(), earlier);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(store.state().clips.size(), 2);
  }
}

TEST_F(EditCommandsTest, PasteWithAnEmptyClipboardKeepsDocumentAndSelection) {
  ui.select({second.id}, second.id);
  for (Qt::KeyboardModifiers modifiers :
       {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::ShiftModifier | Qt::ControlModifier}) {
    press(timeline, Qt::Key_V, modifiers);
    EXPECT_EQ(store.revision(), 1);
    EXPECT_EQ(ui.selectedIDs(), QSet<QUuid>{second.id});
    EXPECT_EQ(ui.primaryClipID(), second.id);
  }
}

TEST_F(EditCommandsTest, PasteLandsAtThePlayheadAndSelectsExactlyWhatItPasted) {
  const struct {
    const char* name;
    Qt::KeyboardModifiers modifiers;
    double timelineEnd;  // of the 2 s copy pasted at 2 s over [2, 5)
  } cases[] = {
      {"paste overwrites what lies under it", Qt::ControlModifier, 5},
      {"paste insert pushes later clips on", Qt::ShiftModifier | Qt::ControlModifier, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    doc.clips = {first, second};
    store.load(doc);
    ui.select({first.id}, first.id);
    press(timeline, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(ui.clipboard().videos.size(), 1);

    press(timeline, Qt::Key_V, c.modifiers);
    ASSERT_EQ(ui.selectedIDs().size(), 1);
    const QUuid pasted = *ui.selectedIDs().begin();
    EXPECT_EQ(ui.primaryClipID(), pasted);
    EXPECT_FALSE(pasted == first.id || pasted == second.id);
    const ProjectState& now = store.state();
    const auto at = [&](const QUuid& id) {
      for (const VideoClip& v : now.clips)
        if (v.id == id) return v.timelineStart;
      return -1.0;
    };
    EXPECT_DOUBLE_EQ(at(pasted), playhead);
    EXPECT_DOUBLE_EQ(at(first.id), 0);
    double end = 0;
    for (const VideoClip& v : now.clips) end = std::max(end, v.timelineStart + v.sourceDuration);
    EXPECT_DOUBLE_EQ(end, c.timelineEnd);
  }
}

TEST_F(EditCommandsTest, SelectAllOnTheTimelineSelectsEveryClip) {
  press(timeline, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(ui.selectedIDs(), (QSet<QUuid>{first.id, second.id}));
}

}  // namespace
