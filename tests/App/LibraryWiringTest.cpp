// The app puts the library button in the canvas column's header and the
// library panel beside the preview while it is open; a picture of the
// editor with the library open (editor-library.png).

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Library/LibraryButton.h"
#include "UI/Library/LibraryPanel.h"
#include "UI/MainWindow.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/RootView.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

TEST(LibraryWiring, TheButtonAndThePanelAreInTheCanvasColumn) {
  UserDefaults::standard().setBool(QStringLiteral("qor.onboarded"), true);  // no introduction
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  app.uiState()->setHasEnteredEditor(true);
  CanvasColumn* canvas = root->editor()->canvas();
  EXPECT_TRUE(qobject_cast<LibraryButton*>(canvas->libraryButtonSlot()->content()));
  app.uiState()->setIsLibraryOpen(false);
  EXPECT_FALSE(canvas->librarySlot()->content());
  app.uiState()->setIsLibraryOpen(true);
  TestSupport::waitUntil([&] {
    auto* shown = qobject_cast<LibraryPanel*>(canvas->librarySlot()->content());
    return shown && shown->isVisible() && shown->width() >= 380;
  });
  auto* panel = qobject_cast<LibraryPanel*>(canvas->librarySlot()->content());
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_GE(panel->width(), 380);
  EXPECT_LE(panel->width(), 560);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  QPixmap shot = window.screen()->grabWindow(0);
  if (shot.isNull() || QGuiApplication::platformName() != QLatin1String("xcb"))
    shot = window.grab();
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/editor-library.png")));
  app.uiState()->setIsLibraryOpen(false);
  EXPECT_FALSE(canvas->librarySlot()->content());
}
