// The inspector's sliders in the application's own wiring: the store, the
// editor state and the preview engine as the application hands them to the
// panel. Dragging a slider of the selected clip edits it live, hands the
// live document to the preview and leaves one undo step.

#include "AppInEditor.h"
#include "Engine/Playback/PlaybackController.h"
#include "UI/Common/ColumnSlot.h"
#include "UI/Inspector/InspectorPanel.h"
#include "UI/Inspector/QorSliderRow.h"
#include "UI/Inspector/VideoClipInspector.h"

#include <QMouseEvent>

namespace {

// Presses in the row's band at `fromX`, moves a few pixels at a time to
// `toX` and releases there.
void drag(QorSliderRow& row, int fromX, int toX) {
  const int y = int(row.bandRect().center().y());
  QTest::mousePress(&row, Qt::LeftButton, Qt::NoModifier, QPoint(fromX, y));
  const int step = toX > fromX ? 3 : -3;
  for (int x = fromX + step; step > 0 ? x <= toX : x >= toX; x += step) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, y), row.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&row, &move);
  }
  QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, QPoint(toX, y));
}

TEST(InspectorDragWiring, EverySliderOfTheSelectedClipDragsAsOneUndoStep) {
  AppInEditor fixture;
  ASSERT_TRUE(fixture.show());
  QorVideoApp& app = fixture.app;
  auto* panel = qobject_cast<InspectorPanel*>(fixture.editor().inspectorSlot()->content());
  ASSERT_NE(panel, nullptr);
  fixture.loadOneClip(true);
  auto* inspector = qobject_cast<VideoClipInspector*>(panel->inspector());
  ASSERT_NE(inspector, nullptr);
  QApplication::processEvents();

  const struct {
    const char* name;
    std::function<QorSliderRow*()> row;
    std::function<double(const VideoClip&)> value;
  } cases[] = {
      {"opacity", [&] { return inspector->opacityRow(); },
       [](const VideoClip& c) { return c.opacity; }},
      {"volume", [&] { return inspector->volumeRow(); },
       [](const VideoClip& c) { return c.volume; }},
      {"exposure", [&] { return inspector->gradeRows().at(0); },
       [](const VideoClip& c) { return c.primaryGrade().exposure; }},
      {"contrast", [&] { return inspector->gradeRows().at(1); },
       [](const VideoClip& c) { return c.primaryGrade().contrast; }},
      {"saturation", [&] { return inspector->gradeRows().at(2); },
       [](const VideoClip& c) { return c.primaryGrade().saturation; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QorSliderRow* row = c.row();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->isVisible());
    const double before = c.value(app.store().state().clips.at(0));
    const qsizetype steps = app.store().undoStack().size();
    const int from = int(row->bandRect().center().x());
    drag(*row, from, from - 40);
    // The same inspector still shows the clip; the edit is in the document.
    ASSERT_EQ(panel->inspector(), inspector);
    EXPECT_NE(c.value(app.store().state().clips.at(0)), before);
    EXPECT_EQ(app.store().undoStack().size(), steps + 1);
    app.store().undo();
    EXPECT_EQ(c.value(app.store().state().clips.at(0)), before);
  }
}

}  // namespace
