// The keyboard monitor arrives with the main window and acts on the
// application's own editor state.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/NotificationHub.h"
#include "UI/Keyboard/KeyboardMonitor.h"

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

// In the real window Ctrl+K is the chat's dictation key: it is announced
// for the composer and edits nothing, while Ctrl+Shift+K still cuts every
// layer at the playhead.
TEST(KeyboardWiring, CtrlKDictatesAndCtrlShiftKCuts) {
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
  QStringList posted;
  QObject context;
  NotificationHub::shared().addObserver(KeyboardMonitor::kDictationNotification, &context,
                                        [&posted](const QVariant& v) { posted << v.toString(); });

  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
  QCoreApplication::processEvents();
  EXPECT_EQ(posted, (QStringList{"down", "up"}));
  EXPECT_EQ(app.store().state().clips.size(), 1);
  EXPECT_EQ(app.store().undoStack().size(), 0);

  QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(app.store().state().clips.size(), 2);
  EXPECT_DOUBLE_EQ(app.store().state().clips.at(1).timelineStart, 1.5);
  EXPECT_EQ(app.store().undoStack().size(), 1);
}

}  // namespace
