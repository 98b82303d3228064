#pragma once
// A real timeline body over a small project for the clip block tests, at
// 100 points per second, unscrolled, with snapping off unless a test turns
// it on:
//   video 1    T [1, 2)
//   video 0    LV [0, 2) linked to LA,   U [3, 5)
//   audio 0    LA [0, 2)
// Points are found through the body's own block rectangles.

#include "UI/Timeline/TimelineBody.h"

#include "TimelineFixture.h"

#include <gtest/gtest.h>

namespace ClipViewsTest {

using namespace TimelineTest;

struct ClipViews : ::testing::Test {
  Services s;
  QWidget window;
  TimelineBody* body =
      new TimelineBody(s.store, s.ui, s.playhead, TimelineBody::kRailWidth, &window);
  QUuid link = QUuid::createUuid();
  VideoClip lv = video(0, 2, 0);
  AudioClip la = audio(0, 2, 0);
  VideoClip u = video(3, 2, 0);
  VideoClip t = video(1, 1, 1);

  void SetUp() override {
    lv.linkID = link;
    la.linkID = link;
    lv.name = QStringLiteral("linked picture");
    u.name = QStringLiteral("unlinked");
    ProjectState doc;
    doc.frameRate = 30;
    doc.clips.append(lv);
    doc.clips.append(u);
    doc.clips.append(t);
    doc.audio.append(la);
    load(doc);
  }

  void load(const ProjectState& doc) {
    s.store.load(doc);
    s.ui.setPixelsPerSecond(100);
    s.ui.setSnapEnabled(false);
    window.resize(1000, 300);
    body->resize(1000, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }

  std::optional<LaneItemIndex::Item> item(const QUuid& id) const {
    for (const auto& i : body->builtItems())
      if (i.id == id) return i;
    return std::nullopt;
  }
  QRectF rect(const QUuid& id) const {
    const auto i = item(id);
    EXPECT_TRUE(i.has_value());
    return i ? body->clipRect(*i) : QRectF();
  }
  QPoint centre(const QUuid& id) const { return rect(id).center().toPoint(); }

  void click(const QUuid& id, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(body, Qt::LeftButton, mods, centre(id));
  }
  // Presses on the block of `id`, moves by each offset in turn (points from
  // the press) and leaves the button held.
  QPoint press(const QUuid& id, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at = centre(id);
    QTest::mousePress(body, Qt::LeftButton, mods, at);
    return at;
  }
  void moveTo(QPoint from, QPointF by, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    drag(body, QPointF(from) + by, mods);
  }
  void release(QPoint from, QPointF by, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseRelease(body, Qt::LeftButton, mods, (QPointF(from) + by).toPoint());
  }
  // A whole drag: press, one move, release.
  void dragBy(const QUuid& id, QPointF by, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at = press(id, mods);
    moveTo(at, by, mods);
    release(at, by, mods);
  }

  const VideoClip* clip(const QUuid& id) const {
    const qsizetype i = s.store.state().clips.indexOfId(id);
    return i < 0 ? nullptr : &s.store.state().clips[i];
  }
  const AudioClip* sound(const QUuid& id) const {
    const qsizetype i = s.store.state().audio.indexOfId(id);
    return i < 0 ? nullptr : &s.store.state().audio[i];
  }
};

}  // namespace ClipViewsTest
