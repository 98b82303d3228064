// A library tile dropped on the timeline of the real window selects the
// placed clip and brings the inspector column in showing that clip; a
// selection the inspector has nothing to show for leaves no column behind,
// so the canvas and its header keep their width.

#include "AppInEditor.h"
#include "Engine/Library/LibraryDragItem.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineStripView.h"

#include "support/TestSupport.h"

#include <QDropEvent>
#include <QMimeData>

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
