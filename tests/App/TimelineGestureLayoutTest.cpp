// A clip dragged in the real window at 1100 x 721 and 1300 x 820 with
// nothing selected and the inspector out: the drag's selection would bring
// the inspector in and narrow the timeline under the held pointer, leaving
// it past the lanes' right edge where the edge autoscroll ran at full speed.
// The layout holds until the release, the clip moves by the pointer's
// distance, and only then does the inspector come in.

#include "AppInEditor.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Platform/UserDefaults.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Shell/CanvasColumn.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineStripView.h"

#include "support/TestSupport.h"

#include <QCursor>
#include <QWindow>

#include <cmath>

namespace {

struct TimelineGestureLayout : ::testing::Test {
  // Past the first-run introduction, which would cover the window.
  const bool onboarded = [] {
    UserDefaults::standard().setBool(RootView::kOnboardedKey, true);
    return true;
  }();
  AppInEditor fixture;

  TimelineBody& body() {
    return qobject_cast<TimelineStripView*>(fixture.editor().canvas()->timelineSlot()->content())
        ->body();
  }

  // Clips of 5 s along V1 with 2 s between them (no files: they draw
  // offline), so a short move lands in a gap and cuts into no neighbour.
  QList<VideoClip> loadSpacedClips(int count) {
    ProjectState doc;
    doc.name = QStringLiteral("Harbour");
    for (int i = 0; i < count; ++i) {
      VideoClip clip;
      clip.name = QStringLiteral("Shot %1").arg(i + 1);
      clip.timelineStart = i * 7.0;
      clip.sourceDuration = 5;
      doc.clips.append(clip);
    }
    fixture.app.store().load(doc);
    return doc.clips;
  }

  const VideoClip* clip(const QUuid& id) {
    for (const VideoClip& c : fixture.app.store().state().clips)
      if (c.id == id) return &c;
    return nullptr;
  }

  // The pointer at `w` in the body, for the events and for the autoscroll,
  // which reads the cursor.
  void moveTo(QPointF w) {
    QCursor::setPos(body().mapToGlobal(w.toPoint()));
    QTest::mouseMove(&body(), w.toPoint());
  }
};

TEST_F(TimelineGestureLayout, ASmallDragOfAnUnselectedClipMovesItByThePointersDistance) {
  const QSize sizes[] = {{1100, 721}, {1300, 820}};
  for (const QSize size : sizes) {
    for (const int dx : {10, -10}) {
      SCOPED_TRACE(QStringLiteral("%1 x %2, %3 px")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(dx)
                       .toStdString());
      ASSERT_TRUE(fixture.show(size, true));
      fixture.window().activateWindow();
      ASSERT_TRUE(TestSupport::waitUntil(
          [&] { return QGuiApplication::focusWindow() == fixture.window().windowHandle(); }));
      EditorUIState& ui = *fixture.app.uiState();
      const QList<VideoClip> clips = loadSpacedClips(12);
      ui.deselectAll();
      TestSupport::pump(TimelineStripView::kRefitDelayMs + 100);  // the fit after a load
      // Zoomed in past the fit, so the lanes have room to scroll either way.
      ui.setPixelsPerSecond(24);
      ui.viewport().setHScroll(280);
      TestSupport::pump(30);
      EditorView& editor = fixture.editor();
      ASSERT_TRUE(TestSupport::waitUntil([&] { return editor.inspectorPresence() == 0; }));
      ASSERT_FALSE(editor.isInspectorShown());

      // A clip under a point in the right half of the lanes, clear of its
      // trim handles.
      const QRectF area = body().mainArea();
      std::optional<LaneItemIndex::Item> pressed;
      QPointF at;
      for (const LaneItemIndex::Item& item : body().builtItems()) {
        const QRectF r = body().clipRect(item);
        if (r.center().x() > area.left() + 0.5 * area.width() && r.right() < area.right() - 20) {
          pressed = item;
          at = r.center();
          break;
        }
      }
      ASSERT_TRUE(pressed) << "no clip in the right half of the lanes";
      const double startBefore = clip(pressed->id)->timelineStart;
      const double pps = body().metrics().pps;
      const qreal scrollBefore = ui.viewport().hScroll();
      const qreal widthBefore = area.width();

      moveTo(at);
      QTest::mousePress(&body(), Qt::LeftButton, {}, at.toPoint());
      for (int step = 1; step <= 5; ++step) moveTo(at + QPointF(dx * step / 5.0, 0));
      ASSERT_TRUE(ui.selectedIDs().contains(pressed->id)) << "the drag did not take the clip";

      // Held a while: the lanes keep their width, the inspector waits and
      // nothing scrolls.
      TestSupport::pump(600);
      EXPECT_EQ(body().mainArea().width(), widthBefore);
      EXPECT_EQ(editor.inspectorPresence(), 0);
      EXPECT_EQ(ui.viewport().hScroll(), scrollBefore);
      // The pointer reports again where it rests (what a scroll would add
      // to the drag is read on each move), then lets go.
      moveTo(at + QPointF(dx, 0));

      QTest::mouseRelease(&body(), Qt::LeftButton, {}, (at + QPointF(dx, 0)).toPoint());
      const double moved = clip(pressed->id)->timelineStart - startBefore;
      EXPECT_NEAR(moved, dx / pps, 1.0 / 30 + 1e-9) << "at " << pps << " points per second";
      for (const VideoClip& c : clips)
        if (c.id != pressed->id) {
          ASSERT_NE(clip(c.id), nullptr);
          EXPECT_EQ(clip(c.id)->timelineStart, c.timelineStart);
          EXPECT_EQ(clip(c.id)->sourceDuration, c.sourceDuration);
        }

      // Released: the selection's inspector comes in now.
      EXPECT_TRUE(TestSupport::waitUntil([&] { return editor.inspectorPresence() == 1; }));
      ui.deselectAll();
    }
  }
}

}  // namespace
