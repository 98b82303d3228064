// The window places the preview in the canvas column and the inspector at
// the right edge: selecting a clip brings the inspector column in, 264 wide,
// showing the video clip inspector; under Xvfb the editor is saved as
// <build>/tests/screenshots/editor-inspector.png.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "UI/Canvas/PreviewSurfaceView.h"
#include "UI/Canvas/PreviewView.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Shell/CanvasColumn.h"

#include <QDir>
#include <QScreen>

namespace {

TEST(CanvasInspectorWiring, PreviewInTheCanvasColumnAndInspectorAtTheRightEdge) {
  AppInEditor fixture;
  ASSERT_TRUE(fixture.show({1280, 800}, true));
  QorVideoApp& app = fixture.app;
  MainWindow& window = fixture.window();
  EditorView& editor = fixture.editor();

  auto* preview = qobject_cast<PreviewView*>(editor.canvas()->previewSlot()->content());
  ASSERT_NE(preview, nullptr);
  auto* panel = qobject_cast<InspectorPanel*>(editor.inspectorSlot()->content());
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(editor.isInspectorShown());

  const VideoClip clip = fixture.loadOneClip();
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
