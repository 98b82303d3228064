// The keyboard monitor arrives with the main window and acts on the
// application's own editor state.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"

namespace {

TEST(KeyboardWiring, TheWindowsKeysDriveTheEditor) {
  QorVideoApp app(*qApp);
  KeyBindingsStore::shared().setPreset(ShortcutPreset::qor);
  MainWindow& window = app.mainWindow();
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EditorUIState& ui = *app.uiState();
  const bool snap = ui.snapEnabled();

  QTest::keyClick(&window, Qt::Key_S);
  EXPECT_EQ(ui.snapEnabled(), !snap);
  QTest::keyClick(&window, Qt::Key_C);
  EXPECT_EQ(ui.tool(), EditorUIState::Tool::razor);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(ui.tool(), EditorUIState::Tool::select);
}

// Ctrl+K is shown as "cut at playhead" in the shortcut list; with no
// dictation built it does exactly that in the real window.
TEST(KeyboardWiring, CtrlKSplitsAtThePlayhead) {
  AppInEditor fixture;
  QorVideoApp& app = fixture.app;
  KeyBindingsStore::shared().setPreset(ShortcutPreset::qor);
  MainWindow& window = app.mainWindow();
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  fixture.loadOneClip();
  app.playback().seek(1.5);
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();

  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  ASSERT_EQ(app.store().state().clips.size(), 2);
  EXPECT_DOUBLE_EQ(app.store().state().clips.at(1).timelineStart, 1.5);
  EXPECT_EQ(app.store().undoStack().size(), 1);
}

}  // namespace
