// Zoom, lane height and timeline panel sizing.

#include "EditorStateFixture.h"

#include "SignalCount.h"

namespace {

void layOut(EditorUIState& ui, qreal viewportWidth, qreal contentWidth) {
  ui.viewport().viewportSize = QSizeF(viewportWidth, 200);
  ui.viewport().contentSize = QSizeF(contentWidth, 200);
}

}  // namespace

TEST_F(EditorStateTest, ZoomKeepsTheTimeUnderTheAnchorThenClampsTheScroll) {
  const auto ui = makeState();
  layOut(*ui, 800, 100000);
  ui->setPixelsPerSecond(100);
  ui->viewport().setHScroll(400);
  ui->zoom(2, 100.0);  // 5 s under x = 100; 200 pt/s is clamped to 160
  EXPECT_EQ(ui->pixelsPerSecond(), 160);
  EXPECT_DOUBLE_EQ(ui->viewport().hScroll(), 700);

  // Narrow content: the same zoom ends clamped to what can scroll.
  const auto narrow = makeState();
  layOut(*narrow, 800, 1000);
  narrow->setPixelsPerSecond(100);
  narrow->viewport().setHScroll(150);
  narrow->zoom(2, 100.0);
  EXPECT_DOUBLE_EQ(narrow->viewport().hScroll(), 200);
}

TEST_F(EditorStateTest, ZoomAtItsLimitTouchesNothingNotEvenTheScroll) {
  const auto ui = makeState();
  layOut(*ui, 800, 1000);
  ui->setPixelsPerSecond(3);
  ui->viewport().setHScroll(5000);  // out of range, and left so
  SignalCount pps(ui.get(), &EditorUIState::pixelsPerSecondChanged);
  ui->zoom(0.5);
  ui->zoom(std::nan(""));
  EXPECT_EQ(ui->pixelsPerSecond(), 3);
  EXPECT_EQ(ui->viewport().hScroll(), 5000);
  EXPECT_EQ(pps.count(), 0);
}

TEST_F(EditorStateTest, WithoutAnAnchorZoomHoldsThePointerElseTheCentre) {
  const auto ui = makeState();
  layOut(*ui, 800, 100000);
  ui->setPixelsPerSecond(20);
  ui->viewport().setHScroll(600);  // centre x 400 shows 50 s
  ui->zoom(2);
  EXPECT_DOUBLE_EQ((ui->viewport().hScroll() + 400) / ui->pixelsPerSecond(), 50);

  ui->viewport().pointerX = 100;  // the pointer over the lanes wins
  const double underPointer = (ui->viewport().hScroll() + 100) / ui->pixelsPerSecond();
  ui->zoom(1.5);
  EXPECT_DOUBLE_EQ((ui->viewport().hScroll() + 100) / ui->pixelsPerSecond(), underPointer);
}

TEST_F(EditorStateTest, PinchMagnificationIsAbsoluteForTheWholeGesture) {
  const auto ui = makeState();
  layOut(*ui, 800, 100000);
  ui->setPixelsPerSecond(40);
  ui->zoomGesture(1.5, 0.0);
  ui->zoomGesture(2, 0.0);  // twice the start, not 1.5 × 2
  EXPECT_EQ(ui->pixelsPerSecond(), 80);
  EXPECT_EQ(ui->zoomGestureBase, 40);
  ui->zoomGestureBase.reset();  // the gesture ends
  ui->zoomGesture(1.5, 0.0);
  EXPECT_EQ(ui->pixelsPerSecond(), 120);
}

TEST_F(EditorStateTest, ZoomToFitNeedsADurationAndAMeasuredViewport) {
  const auto ui = makeState();
  layOut(*ui, 1224, 5000);
  ui->viewport().setHScroll(300);
  ui->zoomToFit(60);
  EXPECT_EQ(ui->pixelsPerSecond(), 20);
  EXPECT_EQ(ui->viewport().hScroll(), 0);

  ui->zoomToFit(1);  // 1200 pt/s is clamped
  EXPECT_EQ(ui->pixelsPerSecond(), 160);

  struct Case {
    const char* name;
    qreal width;
    double duration;
  };
  for (const Case& c : {Case{"narrow viewport", 40, 60}, Case{"zero duration", 1224, 0},
                        Case{"negative duration", 1224, -5}, Case{"NaN", 1224, std::nan("")}}) {
    SCOPED_TRACE(c.name);
    const auto idle = makeState();
    layOut(*idle, c.width, 5000);
    idle->viewport().setHScroll(300);
    idle->zoomToFit(c.duration);
    EXPECT_EQ(idle->pixelsPerSecond(), 24);
    EXPECT_EQ(idle->viewport().hScroll(), 300);
  }
}

TEST_F(EditorStateTest, ZoomVerticalStaysWithinItsRange) {
  const auto ui = makeState();
  ui->zoomVertical(10);
  EXPECT_EQ(ui->trackScale(), 3);
  ui->zoomVertical(0.01);
  EXPECT_EQ(ui->trackScale(), 0.6);
  ui->zoomVertical(2);
  EXPECT_DOUBLE_EQ(ui->trackScale(), 1.2);
}

TEST_F(EditorStateTest, FitTimelineSizesLanesAndPanelOncePerLoad) {
  struct Case {
    const char* name;
    int video, audio;
    qreal scale, panel;
  };
  const Case cases[] = {
      {"2 and 2 fit at full size", 2, 2, 1, 214},
      {"8 and 8 shrink to the floor and fill the cap", 8, 8, 0.75, 480},
      {"1 audio track: the panel's own floor", 0, 1, 1, 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ui = makeState();
    ui->canvasColumnHeight = 1000;  // cap 480
    ui->fitTimeline(c.video, c.audio, 1);
    EXPECT_DOUBLE_EQ(ui->trackScale(), c.scale);
    EXPECT_DOUBLE_EQ(ui->timelinePanelHeight(), c.panel);
    EXPECT_EQ(ui->fittedLoadCount, 1);
  }

  // In between the floor and full size: 3 + 3 lanes in a 700-point column
  // (cap 336, 260 points for 198 points of lanes and 10 of spacing).
  const auto mid = makeState();
  mid->canvasColumnHeight = 700;
  mid->fitTimeline(3, 3, 1);
  EXPECT_DOUBLE_EQ(mid->trackScale(), 1);
  EXPECT_DOUBLE_EQ(mid->timelinePanelHeight(), 284);
  mid->canvasColumnHeight = 500;  // cap 240: (164 - 10) / 198 = 0.78
  mid->fitTimeline(3, 3, 2);
  EXPECT_NEAR(mid->trackScale(), 154.0 / 198, 1e-12);
  EXPECT_DOUBLE_EQ(mid->timelinePanelHeight(), 240);
}

TEST_F(EditorStateTest, FitTimelineWaitsForAMeasuredColumnAndIgnoresARepeat) {
  const auto ui = makeState();
  ui->canvasColumnHeight = 300;
  ui->fitTimeline(8, 8, 3);
  EXPECT_EQ(ui->fittedLoadCount, -1);
  EXPECT_EQ(ui->timelinePanelHeight(), 196);

  ui->canvasColumnHeight = 1000;
  ui->fitTimeline(8, 8, 3);  // the same load, now measured
  EXPECT_EQ(ui->fittedLoadCount, 3);
  ui->setTrackScale(2);
  ui->setTimelinePanelHeight(300);
  ui->fitTimeline(2, 2, 3);
  EXPECT_EQ(ui->trackScale(), 2);
  EXPECT_EQ(ui->timelinePanelHeight(), 300);
  ui->fitTimeline(0, 0, 4);
  EXPECT_EQ(ui->fittedLoadCount, 3);
}

TEST_F(EditorStateTest, GrowTimelineOnlyGrowsAndRespectsTheUsersSize) {
  const auto ui = makeState();
  ui->canvasColumnHeight = 1000;   // cap 480
  ui->growTimelineIfNeeded(2, 2);  // needs 214
  EXPECT_EQ(ui->timelinePanelHeight(), 214);
  ui->growTimelineIfNeeded(1, 0);  // needs 120: never shrinks
  EXPECT_EQ(ui->timelinePanelHeight(), 214);
  ui->growTimelineIfNeeded(8, 8);  // needs 634, capped
  EXPECT_EQ(ui->timelinePanelHeight(), 480);

  const auto sized = makeState();
  sized->canvasColumnHeight = 1000;
  sized->userSizedPanel = true;
  sized->growTimelineIfNeeded(8, 8);
  EXPECT_EQ(sized->timelinePanelHeight(), 196);

  const auto unmeasured = makeState();
  unmeasured->growTimelineIfNeeded(8, 8);
  EXPECT_EQ(unmeasured->timelinePanelHeight(), 196);

  // Less than a point more is not worth a change.
  const auto close = makeState();
  close->canvasColumnHeight = 1000;
  close->setTimelinePanelHeight(213.5);
  close->growTimelineIfNeeded(2, 2);
  EXPECT_EQ(close->timelinePanelHeight(), 213.5);
}
