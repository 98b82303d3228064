#pragma once
// A real timeline panel in a shown window, for the tests of the controls on
// and around the body (lane headers, razor, scrollbars). The body's main
// area starts at x = 90 (84-point rail and 6 of gap); the lanes 28 points
// below its top.

#include "TimelineFixture.h"

#include "Design/QorColors.h"
#include "UI/Timeline/TimelineBody.h"
#include "UI/Timeline/TimelineStripView.h"

#include <gtest/gtest.h>

namespace TimelineTest {

inline MotionClip motion(double start, double seconds, qint64 track = 0) {
  return RecordBuilders::motionClip(start, seconds, track);
}

// A panel on the app's dark background for screenshots: `stripHeight`
// tall, inset 24 points left and right and 12 from the top of a window
// 1100 wide and `windowHeight` tall, shown and settled. Null when the
// window was never exposed.
inline TimelineStripView* showDarkStrip(Services& s, QWidget& window, int stripHeight,
                                        int windowHeight) {
  window.setAutoFillBackground(true);
  QPalette dark = window.palette();
  dark.setColor(QPalette::Window, QorColors::bg);
  window.setPalette(dark);
  auto* strip = new TimelineStripView(s.store, s.ui, s.playhead, s.keyBindings, &window);
  strip->setGeometry(24, 12, 1100 - 48, stripHeight);
  window.move(0, 0);
  window.resize(1100, windowHeight);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return nullptr;
  settle();
  return strip;
}

struct StripTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineStripView* strip = nullptr;

  // Loads `doc`, sets the zoom and shows a panel `width` × `height`.
  void open(const ProjectState& doc, qreal pps = 24, int width = 900, int height = 260) {
    s.store.load(doc);
    s.ui.setPixelsPerSecond(pps);
    strip = new TimelineStripView(s.store, s.ui, s.playhead, s.keyBindings, &window);
    strip->setGeometry(0, 0, width, height);
    strip->show();
    window.resize(width, height);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  TimelineBody& body() const { return strip->body(); }
};

}  // namespace TimelineTest
