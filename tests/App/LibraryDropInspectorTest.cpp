// A library tile dropped on the timeline of the real window selects the
// placed clip and brings the inspector column in showing that clip, the
// timeline's header keeping its "?" at 1100 points; a selection the
// inspector has nothing to show for leaves no column behind, so the canvas
// and its header keep their width.

#include "AppInEditor.h"
#include "Engine/Library/LibraryDragItem.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineStripView.h"
#include "UI/Timeline/TimelineToolbar.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QScreen>

#include <memory>

namespace {

// The offscreen platform runs no drag loop, so the drag's events reach the
// timeline as the platform would deliver them.
bool dropOn(QWidget* target, QMimeData* mime, QPoint at) {
  QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(at, Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

TEST(LibraryDropInspector, ADroppedTileShowsItsClipAndNothingToShowLeavesNoColumn) {
  UserDefaults::standard().setBool(RootView::kOnboardedKey, true);  // no introduction
  AppInEditor fixture;
  ASSERT_TRUE(fixture.show({1100, 721}, true));
  QorVideoApp& app = fixture.app;
  EditorView& editor = fixture.editor();
  auto* panel = qobject_cast<InspectorPanel*>(editor.inspectorSlot()->content());
  ASSERT_NE(panel, nullptr);

  MediaAsset asset;
  asset.name = QStringLiteral("shot");
  asset.url = QUrl::fromLocalFile(QStringLiteral("/m/shot.mov"));
  asset.duration = 4;
  asset.hasVideo = true;
  asset.hasAudio = false;
  ProjectState doc;
  doc.library = {asset};
  VideoClip first;
  first.name = QStringLiteral("Harbour at dusk");
  first.sourceDuration = 2;
  doc.clips = {first};
  app.store().load(doc);
  app.uiState()->setPixelsPerSecond(100);
  TestSupport::pump(0);
  const int canvasWidth = editor.canvas()->width();

  TimelineBody& body = fixture.window().findChild<TimelineStripView*>()->body();
  const QPointF lanes(3 * body.metrics().pps, body.metrics().videoTrackTop(0) + 10);
  const QPoint at = (lanes - body.toLanes(QPointF(0, 0))).toPoint();
  ASSERT_TRUE(body.rect().contains(at));
  std::unique_ptr<QMimeData> mime(LibraryDragItem{asset.url.toLocalFile(), 0.0, 1.5}.mimeData());
  ASSERT_TRUE(dropOn(&body, mime.get(), at));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return app.store().state().clips.size() == 2; }));
  ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.inspectorPresence() == 1; }));

  const QUuid placed = app.store().state().clips.at(1).id;
  EXPECT_EQ(app.uiState()->selectedIDs(), QSet<QUuid>{placed});
  EXPECT_EQ(app.uiState()->primaryClipID(), placed);
  EXPECT_TRUE(editor.isInspectorShown());
  EXPECT_EQ(panel->shownKind(), InspectorRouting::Kind::video);
  // The timeline's header keeps its "?" beside the clip's tools, apart
  // from them and from the zoom buttons.
  TimelineToolbar& bar = fixture.window().findChild<TimelineStripView*>()->toolbar();
  QWidget* help = bar.findChild<QWidget*>(QStringLiteral("shortcutsButton"));
  QWidget* tools = bar.findChild<QWidget*>(QStringLiteral("contextualTools"));
  QWidget* zoom = bar.findChild<QWidget*>(QStringLiteral("zoomGroup"));
  ASSERT_TRUE(help && tools && zoom);
  EXPECT_LT(bar.width(), 620);
  ASSERT_TRUE(help->isVisible());
  ASSERT_TRUE(tools->isVisible() && zoom->isVisible());
  EXPECT_GT(help->geometry().left(), tools->geometry().right());
  EXPECT_LT(help->geometry().right(), zoom->geometry().left());
  // A picture of the window, saved as <build>/tests/screenshots/
  // inspector-drop-1100.png (a grab of the X screen under Xvfb).
  QTest::qWait(150);
  QApplication::processEvents();
  QPixmap shot = fixture.window().screen()->grabWindow(0);
  if (shot.isNull()) shot = fixture.window().grab();
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/inspector-drop-1100.png")));

  struct Case {
    const char* name;
    QSet<QUuid> ids;
    std::optional<QUuid> primary;
  };
  const Case nothingToShow[] = {
      {"nothing selected", {}, std::nullopt},
      {"a clip selected without a primary", {placed}, std::nullopt},
      {"an id of nothing", {QUuid::createUuid()}, std::nullopt},
  };
  for (const Case& c : nothingToShow) {
    SCOPED_TRACE(c.name);
    app.uiState()->select({placed}, placed);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.inspectorPresence() == 1; }));
    app.uiState()->select(c.ids, c.primary);
    EXPECT_FALSE(editor.isInspectorShown());
    EXPECT_EQ(panel->shownKind(), InspectorRouting::Kind::none);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.inspectorPresence() == 0; }));
    EXPECT_FALSE(editor.inspectorSlot()->isVisible());
    EXPECT_EQ(editor.canvas()->width(), canvasWidth);
  }
}

}  // namespace
