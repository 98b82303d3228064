// The body's geometry on real widgets: sizes written into the viewport,
// deferred scroll corrections, the built window moving only at chunk
// boundaries, and only the items of that window being built.

#include "UI/Timeline/TimelineBody.h"

#include "TimelineFixture.h"

#include "Engine/EditorState/TimelineViewport.h"

#include <gtest/gtest.h>
#include <QNativeGestureEvent>

namespace {

using namespace TimelineTest;
using TimelineBodyGeometry::TimeRange;

struct BodyTest : ::testing::Test {
  Services s;
  QWidget window;
  TimelineBody* body =
      new TimelineBody(s.store, s.ui, s.playhead, TimelineBody::kRailWidth, &window);

  void show(int w, int h) {
    window.resize(w, h);
    body->resize(w, h);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  TimelineViewport& vp() { return s.ui.viewport(); }
};

TEST_F(BodyTest, SizesOfAnEmptyAndALongDocument) {
  s.ui.setPixelsPerSecond(24);
  show(700, 200);
  // Empty: VW = 700 − 84 − 6; the content spans at least 60 s.
  EXPECT_DOUBLE_EQ(body->sizes().visibleWidth, 610);
  EXPECT_DOUBLE_EQ(body->sizes().contentWidth, 1440);
  EXPECT_DOUBLE_EQ(body->sizes().lanesHeight, 200 - 28);
  // One video and one audio lane in use: 44 + 22 + 2.
  EXPECT_DOUBLE_EQ(body->sizes().contentHeight, 68);
  EXPECT_EQ(vp().viewportSize, QSizeF(610, 172));
  EXPECT_EQ(vp().contentSize, QSizeF(1440, 68));

  // 100 s long at 10 points per second: (100 + 30) × 10.
  ProjectState doc;
  doc.clips.append(video(0, 100));
  doc.audio.append(audio(0, 10, 2));  // three audio lanes in use
  s.store.load(doc);
  s.ui.setPixelsPerSecond(10);
  EXPECT_DOUBLE_EQ(body->sizes().contentWidth, 1300);
  EXPECT_DOUBLE_EQ(body->sizes().contentHeight, 44 + 3 * 22 + 3 * 2);

  // Too narrow and too low for the lanes: never negative.
  body->resize(100, 20);
  EXPECT_DOUBLE_EQ(body->sizes().visibleWidth, 40);
  EXPECT_DOUBLE_EQ(body->sizes().lanesHeight, 0);
}

TEST_F(BodyTest, ZoomingOutClampsTheScrollOnTheNextTurn) {
  ProjectState doc;
  doc.clips.append(video(0, 100));
  s.store.load(doc);
  s.ui.setPixelsPerSecond(24);
  show(700, 200);
  vp().setHScroll(2000);
  s.ui.setPixelsPerSecond(3);  // content 390 wide: narrower than VW
  EXPECT_DOUBLE_EQ(body->sizes().contentWidth, 610);
  EXPECT_DOUBLE_EQ(vp().hScroll(), 2000);  // never written during the layout pass
  settle();
  EXPECT_DOUBLE_EQ(vp().hScroll(), 0);
}

TEST_F(BodyTest, FollowsTheBaseLanesUntilTheUserScrollsVertically) {
  ProjectState doc;
  doc.clips.append(video(0, 5, 3));  // four video lanes
  s.store.load(doc);
  show(700, 28 + 100);  // 100 points of lanes for 4 × 46 + 22
  const qreal bottom = body->sizes().contentHeight - 100;
  ASSERT_GT(bottom, 0);
  EXPECT_DOUBLE_EQ(vp().vScroll(), bottom);

  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 4)); });  // a fifth lane
  settle();
  EXPECT_DOUBLE_EQ(vp().vScroll(), body->sizes().contentHeight - 100);

  vp().scrollBy(0, -30, true);  // the user scrolls up
  const qreal left = vp().vScroll();
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 5)); });
  settle();
  EXPECT_DOUBLE_EQ(vp().vScroll(), left);
}

TEST_F(BodyTest, BuiltWindowMovesOnlyAtChunkBoundaries) {
  ProjectState doc;
  doc.clips.append(video(0, 600));
  s.store.load(doc);
  s.ui.setPixelsPerSecond(10);
  show(90 + 600, 200);  // VW = 600, chunk = 300 points = 30 s
  const TimeRange first = body->builtWindow();
  // hScroll 0: lo 0, hi 60 s, padded by 60 s on both sides.
  EXPECT_EQ(first, (TimeRange{-60, 120}));
  struct Case {
    const char* name;
    qreal hScroll;
    TimeRange window;
  };
  const Case cases[] = {
      {"inside the first chunk", 299, {-60, 120}},    {"at the boundary", 300, {-30, 150}},
      {"inside the second chunk", 599.5, {-30, 150}}, {"third chunk", 600, {0, 180}},
      {"back to the start", 0, {-60, 120}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vp().setHScroll(c.hScroll);
    EXPECT_EQ(body->builtWindow(), c.window);
  }
  // A small width still moves by at least 100 points.
  EXPECT_EQ(TimelineBodyGeometry::builtWindow(150, 120, 10), (TimeRange{-2, 34}));
}

TEST_F(BodyTest, BuildsOnlyTheItemsOfTheWindow) {
  // 2,000 one-second clips end to end on track 0, and a long one on track 1.
  ProjectState doc;
  for (int i = 0; i < 2000; ++i) doc.clips.append(video(i, 1));
  doc.clips.append(video(0, 5000, 1));
  doc.audio.append(audio(1500, 2));
  s.store.load(doc);
  s.ui.setPixelsPerSecond(10);
  show(90 + 600, 200);
  vp().setHScroll(9900);  // a chunk boundary: 990 s ... 1050 s, padded by 60 s
  const TimeRange w = body->builtWindow();
  ASSERT_EQ(w, (TimeRange{930, 1110}));
  int track0 = 0, track1 = 0;
  for (const LaneItemIndex::Item& item : body->builtItems()) {
    EXPECT_LT(w.lo, item.end);
    EXPECT_LT(item.start, w.hi);
    const VideoClip* c = nullptr;
    if (item.kind == LaneItemIndex::Kind::video) c = &s.store.state().clips.at(item.index);
    ASSERT_NE(c, nullptr);  // the sound at 1500 s lies outside
    (c->track == 0 ? track0 : track1)++;
  }
  // Strict overlap: the clip [929, 930) ends exactly at lo and is not built.
  EXPECT_EQ(track0, 180);
  EXPECT_EQ(track1, 1);  // the long clip that began long before the window
}

TEST_F(BodyTest, DropTargetLaneOnlyBelowEightTracks) {
  ProjectState doc;
  doc.clips.append(video(0, 5, 6));  // 7 video tracks in use
  s.store.load(doc);
  show(700, 300);
  s.ui.setDragSpawnVideo(true);
  EXPECT_EQ(body->metrics().videoTrackCount, 8);
  s.ui.setDragSpawnVideo(false);
  s.store.mutate([](ProjectState& d) { d.clips.append(video(0, 5, 7)); });  // 8 in use
  s.ui.setDragSpawnVideo(true);
  EXPECT_EQ(body->metrics().videoTrackCount, 8);
  s.ui.setDragSpawnAudio(true);
  EXPECT_EQ(body->metrics().audioTrackCount, 2);
}

}  // namespace

namespace {

TEST_F(BodyTest, PinchZoomsFromTheZoomAtItsStart) {
  s.ui.setPixelsPerSecond(20);
  show(700, 200);
  const QPointF at(300, 100);
  auto send = [&](Qt::NativeGestureType type, qreal value) {
    QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                          body->mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(body, &e);
  };
  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, 0.005);  // below the smallest change: nothing yet
  EXPECT_DOUBLE_EQ(s.ui.pixelsPerSecond(), 20);
  send(Qt::ZoomNativeGesture, 0.5);  // 1.005 × 1.5
  EXPECT_NEAR(s.ui.pixelsPerSecond(), 20 * 1.005 * 1.5, 1e-9);
  send(Qt::EndNativeGesture, 0);
  EXPECT_FALSE(s.ui.zoomGestureBase);
  send(Qt::BeginNativeGesture, 0);
  send(Qt::ZoomNativeGesture, -0.5);  // from the zoom now current
  EXPECT_NEAR(s.ui.pixelsPerSecond(), 20 * 1.005 * 1.5 * 0.5, 1e-9);
}

TEST_F(BodyTest, DrawsTheDragReadoutWhileItIsSet) {
  show(700, 200);
  auto litPixels = [&] {
    const QImage img = body->grab().toImage();
    int lit = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 300; x < img.width(); ++x) lit += img.pixelColor(x, y).lightness() > 120;
    return lit;
  };
  const int before = litPixels();
  s.ui.dragReadout().show(QStringLiteral("+0:01:15"), QStringLiteral("insert"), 400, 100);
  EXPECT_GT(litPixels(), before + 20);  // the texts
  s.ui.dragReadout().hide();
  EXPECT_EQ(litPixels(), before);
}

}  // namespace
