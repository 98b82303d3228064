// Drag ghost, rubber band and the floating readout.

#include "Engine/EditorState/DragFeedback.h"
#include "Engine/EditorState/TimeIndicators.h"

#include <gtest/gtest.h>
#include "SignalCount.h"

namespace {

TEST(DragReadout, IdenticalUpdatesPublishNothing) {
  DragReadout readout;
  SignalCount changed(&readout, &DragReadout::infoChanged);
  readout.show(QStringLiteral("00:04.10"), std::nullopt, 10, 20);
  readout.show(QStringLiteral("00:04.10"), std::nullopt, 10, 20);
  EXPECT_EQ(changed.count(), 1);
  readout.show(QStringLiteral("00:04.10"), QStringLiteral("+0.50"), 10, 20);
  EXPECT_EQ(changed.count(), 2);
  readout.show(QStringLiteral("00:04.10"), QStringLiteral("+0.50"), 11, 20);
  EXPECT_EQ(changed.count(), 3);
  readout.hide();
  readout.hide();
  EXPECT_EQ(changed.count(), 4);
  EXPECT_FALSE(readout.info().has_value());
}

TEST(DragReadout, BubbleSitsAboveRightOfThePointerInsideTheViewport) {
  struct Case {
    const char* name;
    qreal x, y;
    QPointF expected;
  };
  const Case cases[] = {
      {"open space", 100, 100, {116, 66}},
      {"near the top right", 480, 10, {404, 8}},
      {"near the top left", -30, 0, {8, 8}},
      {"near the bottom", 100, 500, {116, 160}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DragReadout::Info info{QStringLiteral("x"), std::nullopt, c.x, c.y};
    EXPECT_EQ(DragReadout::bubbleOffset(info, QSizeF(500, 200)), c.expected);
  }
  // A viewport too small for the margins keeps the 8-point inset.
  const DragReadout::Info info{QStringLiteral("x"), std::nullopt, 50, 50};
  EXPECT_EQ(DragReadout::bubbleOffset(info, QSizeF(60, 30)), QPointF(8, 8));
}

TEST(DragGhost, ResetReturnsToIdleWritingOnlyWhatChanged) {
  DragGhost ghost;
  ghost.setDraggingIDs({QUuid::createUuid(), QUuid::createUuid()});
  ghost.setDxSeconds(1.5);
  ghost.setAudioRowDelta(-1);
  ghost.setMode(EditorOps::DropMode::insert);
  SignalCount ids(&ghost, &DragGhost::draggingIDsChanged);
  SignalCount dx(&ghost, &DragGhost::dxSecondsChanged);
  SignalCount video(&ghost, &DragGhost::videoRowDeltaChanged);
  SignalCount audio(&ghost, &DragGhost::audioRowDeltaChanged);
  SignalCount mode(&ghost, &DragGhost::modeChanged);

  ghost.reset();
  EXPECT_TRUE(ghost.draggingIDs().isEmpty());
  EXPECT_EQ(ghost.dxSeconds(), 0);
  EXPECT_EQ(ghost.audioRowDelta(), 0);
  EXPECT_EQ(ghost.mode(), EditorOps::DropMode::overwrite);
  EXPECT_EQ(ids.count() + dx.count() + audio.count() + mode.count(), 4);
  EXPECT_EQ(video.count(), 0);  // it was 0 already
  ghost.reset();
  EXPECT_EQ(ids.count() + dx.count() + audio.count() + mode.count(), 4);
}

TEST(TimeIndicators, MarqueeAndHoverTimesAnnounceOnlyChanges) {
  MarqueeState marquee;
  RazorHover razor;
  SnapIndicator snap;
  SignalCount rect(&marquee, &MarqueeState::rectChanged);
  SignalCount razorTime(&razor, &RazorHover::timeChanged);
  SignalCount snapTime(&snap, &SnapIndicator::timeChanged);
  for (int i = 0; i < 2; ++i) {
    marquee.setRect(QRectF(0, 0, 10, 10));
    razor.setTime(2.5);
    snap.setTime(0.0);  // 0 s is a time, not "none"
  }
  EXPECT_EQ(rect.count(), 1);
  EXPECT_EQ(razorTime.count(), 1);
  EXPECT_EQ(snapTime.count(), 1);
  snap.setTime(std::nullopt);
  EXPECT_EQ(snapTime.count(), 2);
}

}  // namespace
