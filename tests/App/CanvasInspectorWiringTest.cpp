// The window places the preview in the canvas column and the inspector at
// the right edge: selecting a clip brings the inspector column in, 264 wide,
// showing the video clip inspector; under Xvfb the editor is saved as
// <build>/tests/screenshots/editor-inspector.png.

#include "App/QorVideoApp.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Canvas/PreviewView.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/MainWindow.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Shell/ColumnSlot.h"
#include "UI/Shell/EditorView.h"
#include "UI/Shell/RootView.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

namespace {

TEST(CanvasInspectorWiring, PreviewInTheCanvasColumnAndInspectorAtTheRightEdge) {
  QorVideoApp app(*qApp);
  MainWindow& window = app.mainWindow();
  window.move(0, 0);
  window.resize(1280, 800);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  app.uiState()->setHasEnteredEditor(true);
  auto* root = qobject_cast<RootView*>(window.centralWidget());
  ASSERT_NE(root, nullptr);
  EditorView& editor = *root->editor();

  auto* preview = qobject_cast<PreviewView*>(editor.canvas()->previewSlot()->content());
  ASSERT_NE(preview, nullptr);
  auto* panel = qobject_cast<InspectorPanel*>(editor.inspectorSlot()->content());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(editor.isInspectorShown());

  ProjectState doc;
  VideoClip clip;
  clip.name = QStringLiteral("Harbour at dusk");
  clip.sourceDuration = 4;
  doc.clips = {clip};
  app.store().load(doc);
  ASSERT_NE(preview->surfaceView(), nullptr);
  EXPECT_EQ(app.playback().engine().surface(), preview->surfaceView()->surface());

  app.uiState()->select({clip.id}, clip.id);
  EXPECT_TRUE(editor.isInspectorShown());
  EXPECT_EQ(editor.inspectorSlot()->width(), InspectorPanel::kWidth);
  EXPECT_EQ(editor.inspectorSlot()->geometry().right(), editor.width() - 1);
  EXPECT_EQ(panel->shownKind(), InspectorRouting::Kind::video);

  QTest::qWait(150);
  QApplication::processEvents();
  QPixmap shot = window.screen()->grabWindow(0, 0, 0, window.width(), window.height());
  if (shot.isNull()) shot = window.grab();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/editor-inspector.png")));

  // Expanding the preview takes the column away.
  app.uiState()->setIsPreviewExpanded(true);
  EXPECT_FALSE(editor.isInspectorShown());
}

}  // namespace
