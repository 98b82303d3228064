// Motion blocks (duration handles, scene clicks) and audio blocks (gain
// envelope, audio trims and their roll partners, drag flags) on a real
// timeline body.

#include "ClipViewsFixture.h"

#include "support/RecordBuilders.h"
#include "UI/Timeline/ClipBlock.h"
#include "UI/Timeline/ClipHandles.h"
#include "UI/Timeline/ClipTrim.h"

namespace {

using namespace ClipViewsTest;
using EditorOps::TrimEdge;

MotionClip motionClip(double start, double seconds, qint64 track = 0) {
  return RecordBuilders::motionClip(start, seconds, track);
}

MotionLayer scene(double offset, double duration, const QString& name) {
  MotionLayer g;
  g.kind = MotionLayer::Kind::group;
  g.childTimeOffsetSec = offset;
  g.childDurationSec = duration;
  g.name = name;
  return g;
}

struct Blocks : ClipViews {
  void open(const ProjectState& d, qreal pps = 100) {
    load(d);
    s.ui.setPixelsPerSecond(pps);
    settle();
  }
  // On the edge's strip, low enough to miss a sound's fade dot (whose hit
  // square covers the top 13 points of an audio block).
  QPoint edge(const QUuid& id, TrimEdge e) {
    const QRectF r = rect(id);
    return QPointF(e == TrimEdge::leading ? r.left() + 2 : r.right() - 2, r.bottom() - 2).toPoint();
  }
  std::optional<DragReadout::Info> dragEdge(const QUuid& id, TrimEdge e, qreal dx,
                                            Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at = edge(id, e);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
    moveTo(at, {dx, 0}, mods);
    const auto info = s.ui.dragReadout().info();
    release(at, {dx, 0}, mods);
    return info;
  }
  const MotionClip* motionOf(const QUuid& id) const {
    const qsizetype i = s.store.state().motions.indexOfId(id);
    return i < 0 ? nullptr : &s.store.state().motions[i];
  }
};

TEST_F(Blocks, MotionDurationHandlesResizeWithinTheirLimits) {
  struct Case {
    const char* name;
    double seconds;  // the motion document's length
    TrimEdge edge;
    qreal dx;
    double start, length;
    QString primary, secondary;
  };
  const Case cases[] = {
      {"a 0.1 s document grows to the 0.5 s minimum", 0.1, TrimEdge::trailing, 1, 1, 0.5,
       "+0:00:09", "0:00:15"},
      {"trailing stops at the neighbour", 2, TrimEdge::trailing, 300, 1, 3, "+0:01:00", "0:03:00"},
      {"trailing to the left stops at 0.5 s", 2, TrimEdge::trailing, -300, 1, 0.5, "-0:01:15",
       "0:00:15"},
      {"leading to the left stops at time 0", 2, TrimEdge::leading, -300, 0, 3, "+0:01:00",
       "0:03:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MotionClip m = motionClip(1, c.seconds);
    MotionClip next = motionClip(4, 1);
    ProjectState d;
    d.frameRate = 30;
    d.motions = {m, next};
    open(d);
    s.ui.select({m.id}, m.id);
    const auto hit = body->handleAt(edge(m.id, c.edge));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, TimelineBody::HandleHit::Kind::duration);
    const ProjectState before = s.store.state();
    const auto info = dragEdge(m.id, c.edge, c.dx);
    EXPECT_NEAR(motionOf(m.id)->timelineStart, c.start, 1e-9);
    EXPECT_NEAR(motionOf(m.id)->duration(), c.length, 1e-9);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->primary, c.primary);
    EXPECT_EQ(info->secondary, c.secondary);
    EXPECT_EQ(s.store.undoStack().size(), 1);
    s.store.undo();
    EXPECT_EQ(s.store.state(), before);
  }
}

TEST_F(Blocks, LockedMotionBlockHasNoDurationHandles) {
  MotionClip m = motionClip(1, 2);
  ProjectState d;
  d.motions = {m};
  d.lockedVideoTracks.insert(0);
  open(d);
  s.ui.select({m.id}, m.id);
  EXPECT_FALSE(body->handleAt(edge(m.id, TrimEdge::trailing)));
}

TEST_F(Blocks, SceneClickFocusesAndSeeksIntoTheScene) {
  MotionClip m = motionClip(1, 4);
  m.spec.layers = {scene(0, 0.6, "intro"), scene(0.6, 1.5, "body"), scene(2.1, 1.9, "end")};
  ProjectState d;
  d.motions = {m};
  open(d);
  auto clickAt = [&](double seconds, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QRectF r = rect(m.id);
    QTest::mouseClick(body, Qt::LeftButton, mods,
                      QPointF(r.left() + seconds * 100, r.center().y()).toPoint());
    settle();
  };
  struct Step {
    const char* name;
    double at;  // seconds into the clip
    Qt::KeyboardModifiers mods;
    std::optional<int> focused;
    std::optional<double> seek;
  };
  const Step steps[] = {
      {"a 0.6 s scene is entered 0.2 s in", 0.3, Qt::NoModifier, 0, 1.2},
      {"again inside it: no seek", 0.4, Qt::NoModifier, 0, std::nullopt},
      {"a 1.5 s scene is entered 0.3 s in", 1.0, Qt::NoModifier, 1, 1 + 0.6 + 0.3},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    s.playhead.seeks.clear();
    clickAt(st.at, st.mods);
    EXPECT_TRUE(s.ui.selectedIDs().contains(m.id));
    ASSERT_TRUE(s.ui.motionFocus());
    EXPECT_EQ(s.ui.motionFocus()->path, QList<int>{*st.focused});
    if (st.seek) {
      ASSERT_FALSE(s.playhead.seeks.isEmpty());
      EXPECT_NEAR(s.playhead.seeks.last(), *st.seek, 1e-9);
    } else {
      EXPECT_TRUE(s.playhead.seeks.isEmpty());
    }
  }
  // A Shift click that takes the clip out of the selection neither focuses
  // another scene nor seeks.
  s.playhead.seeks.clear();
  clickAt(3, Qt::ShiftModifier);
  EXPECT_FALSE(s.ui.selectedIDs().contains(m.id));
  EXPECT_FALSE(s.ui.motionFocus());  // leaving the selection clears it
  EXPECT_TRUE(s.playhead.seeks.isEmpty());
}

TEST(GainEnvelopeDrawing, LevelsMapToHeightAndHoldFlatToTheEdges) {
  struct Case {
    const char* name;
    QList<GainPoint> gain;
    QList<QPointF> path;
  };
  const auto point = [](double t, double level) {
    GainPoint g;
    g.t = t;
    g.level = level;
    return g;
  };
  // 100 × 20 block, 2 s clip: level 1 at 7 (35 %), level 0 at 19 (95 %).
  const Case cases[] = {
      {"level 1 to 0", {point(0.5, 1), point(1.5, 0)}, {{0, 7}, {25, 7}, {75, 19}, {100, 19}}},
      {"unsorted, outside the clip, above 1.5",
       {point(3, 2), point(-1, 0)},
       {{0, 19}, {100, 1}}},  // repeated points collapse
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QPainterPath path = ClipBlock::gainEnvelope({100, 20}, c.gain, 2);
    QList<QPointF> got;
    for (int i = 0; i < path.elementCount(); ++i) got << QPointF(path.elementAt(i));
    ASSERT_EQ(got.size(), c.path.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x(), c.path[i].x(), 1e-9);
      EXPECT_NEAR(got[i].y(), c.path[i].y(), 1e-9);
    }
  }
}

TEST(AudioTrimRules, RollPartnerWithinTwoHundredthsFirstInDocumentOrder) {
  ProjectState s;
  AudioClip item = TimelineTest::audio(1, 1);
  AudioClip near = TimelineTest::audio(2.019, 1);
  AudioClip exact = TimelineTest::audio(2.02, 1);
  AudioClip before = TimelineTest::audio(0, 0.99);
  AudioClip otherTrack = TimelineTest::audio(2, 1, 1);
  s.audio = {item, exact, near, before, otherTrack};
  EXPECT_EQ(ClipTrim::adjacentAudioID(s, item.id, TrimEdge::trailing), near.id);
  EXPECT_EQ(ClipTrim::adjacentAudioID(s, item.id, TrimEdge::leading), before.id);
  s.audio = {item, exact, otherTrack};
  EXPECT_FALSE(ClipTrim::adjacentAudioID(s, item.id, TrimEdge::trailing));
  AudioClip first = TimelineTest::audio(2.01, 1);
  AudioClip second = TimelineTest::audio(1.995, 1);
  s.audio = {item, first, second};
  EXPECT_EQ(ClipTrim::adjacentAudioID(s, item.id, TrimEdge::trailing), first.id);
}

TEST_F(Blocks, AudioTrimsShowTheShiftThatHappened) {
  struct Case {
    const char* name;
    TrimEdge edge;
    qreal dx;
    Qt::KeyboardModifiers mods;
    double start, length, nextStart;
    QString primary, secondary;
  };
  // A sound [1, 2) with a neighbour right after it at [2, 3).
  const Case cases[] = {
      {"held back by the neighbour", TrimEdge::trailing, 50, Qt::NoModifier, 1, 1, 2, "+0:00:00",
       "0:01:00"},
      {"Ctrl ripples the neighbour", TrimEdge::trailing, 50, Qt::ControlModifier, 1, 1.5, 2.5,
       "ripple +0:00:15", "0:01:15"},
      {"Alt rolls, no prefix", TrimEdge::trailing, 50, Qt::AltModifier, 1, 1.5, 2.5, "+0:00:15",
       "0:01:15"},
      {"Ctrl at the leading edge keeps the start", TrimEdge::leading, 50, Qt::ControlModifier, 1,
       0.5, 1.5, "ripple +0:00:00", "0:00:15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioClip a = audio(1, 1);
    a.sourceStart = 1;
    AudioClip next = audio(2, 1);
    next.sourceStart = 1;
    ProjectState d;
    d.frameRate = 30;
    d.audio = {a, next};
    open(d);
    s.ui.select({a.id}, a.id);
    const auto info = dragEdge(a.id, c.edge, c.dx, c.mods);
    EXPECT_NEAR(sound(a.id)->timelineStart, c.start, 1e-9);
    EXPECT_NEAR(sound(a.id)->sourceDuration, c.length, 1e-9);
    EXPECT_NEAR(sound(next.id)->timelineStart, c.nextStart, 1e-9);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->primary, c.primary);
    EXPECT_EQ(info->secondary, c.secondary);
    EXPECT_EQ(s.store.undoStack().size(), 1);
  }
}

TEST_F(Blocks, DragFlagsFollowTheKindOfBlockAndDrag) {
  struct Case {
    const char* name;
    int which;  // 0 picture, 1 sound, 2 motion
    Qt::KeyboardModifiers mods;
    bool video, audio;
  };
  const Case cases[] = {
      {"picture move raises the video flag", 0, Qt::NoModifier, true, false},
      {"picture duplicate raises it too", 0, Qt::AltModifier, true, false},
      {"picture slip leaves it down", 0, Qt::MetaModifier, false, false},
      {"sound raises only the audio flag", 1, Qt::NoModifier, false, true},
      {"motion raises only the video flag", 2, Qt::NoModifier, true, false},
  };
  VideoClip v = video(1, 2);
  AudioClip a = audio(1, 2);
  MotionClip m = motionClip(1, 2, 1);
  ProjectState d;
  d.clips = {v};
  d.audio = {a};
  d.motions = {m};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(d);
    const QUuid id = c.which == 0 ? v.id : c.which == 1 ? a.id : m.id;
    const QPoint at = press(id, c.mods);
    moveTo(at, {20, 0}, c.mods);
    EXPECT_EQ(s.ui.dragSpawnVideo(), c.video);
    EXPECT_EQ(s.ui.dragSpawnAudio(), c.audio);
    release(at, {20, 0}, c.mods);
    EXPECT_FALSE(s.ui.dragSpawnVideo());
    EXPECT_FALSE(s.ui.dragSpawnAudio());
  }
}

}  // namespace
