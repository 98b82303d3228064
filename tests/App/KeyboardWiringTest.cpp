// The keyboard monitor arrives with the main window and acts on the
// application's own editor state.

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "UI/MainWindow.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTest>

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

}  // namespace
