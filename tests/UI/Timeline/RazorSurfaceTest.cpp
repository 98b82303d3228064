// The razor surface on a real panel: the blade's snapping and hold, frame
// rounding, the left edge, which item a click cuts, Shift at the release,
// the undo steps, the blade cursor, and re-placing under a resting pointer.
//
// Layout at 24 points per second, no scroll, surface coordinates (the
// surface starts at the lanes' left edge and the top of the ruler row):
//   one video track:  video 0 lane y 28...72
//   one audio track:  audio 0 lane y 74...96

#include "StripFixture.h"

#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "UI/Timeline/RazorBladeCursor.h"
#include "UI/Timeline/RazorSurface.h"

#include <QEnterEvent>

#include <cmath>
#include <functional>

namespace {

using namespace TimelineTest;

constexpr qreal kVideo0 = 50;  // a y on video lane 0
constexpr qreal kAudio0 = 85;  // a y on audio lane 0

struct RazorTest : StripTest {
  RazorSurface& surface() const { return strip->razorSurface(); }
  std::optional<double> blade() const { return s.ui.razorHover().time(); }
  std::optional<double> flash() const { return s.ui.snapIndicator().time(); }

  void openRazor(const ProjectState& doc) {
    open(doc);
    s.ui.setTool(EditorUIState::Tool::razor);
    settle();
    ASSERT_TRUE(surface().isVisible());
  }
  void enter(QPointF p) {
    QEnterEvent e(p, surface().mapTo(&window, p), surface().mapToGlobal(p));
    QApplication::sendEvent(&surface(), &e);
  }
  void move(QPointF p, Qt::MouseButtons buttons = Qt::NoButton) {
    drag(&surface(), p, Qt::NoModifier, buttons);
  }
  // Press, optionally drag through `via`, release at `at` with `atRelease`
  // held (`atPress` held at the press and during the drag).
  void click(QPointF at, Qt::KeyboardModifiers atRelease = Qt::NoModifier,
             Qt::KeyboardModifiers atPress = Qt::NoModifier, QList<QPointF> via = {}) {
    QPointF from = via.isEmpty() ? at : via.first();
    QTest::mousePress(&surface(), Qt::LeftButton, atPress, from.toPoint());
    for (QPointF p : via) drag(&surface(), p, atPress);
    QTest::mouseRelease(&surface(), Qt::LeftButton, atRelease, at.toPoint());
  }
  static qreal x(double seconds) { return seconds * 24; }
};

TEST_F(RazorTest, SnapsWithinSevenPointsAndHoldsUntilOnePointEightRadii) {
  ProjectState doc;
  doc.clips.append(video(0, 10));
  doc.clips.append(video(10, 10));
  doc.markers.append(marker(10.4));  // 9.6 points right of the edge at 10 s
  openRazor(doc);
  struct Step {
    const char* name;
    qreal x;
    std::optional<double> flash;
    double blade;
  };
  const Step steps[] = {
      {"5 points left of the edge: snaps", x(10) - 5, 10.0, 10.0},
      {"12 points away: held, though the marker is nearer", x(10) + 12, 10.0, 10.0},
      {"13 points away: lets go, the marker within 7 takes over", x(10) + 13, 10.4,
       std::round(10.4 * 30) / 30},
      {"far from everything: no snap, the frame under the pointer", 301, std::nullopt,
       std::round(301.0 / 24 * 30) / 30},
      {"6.9 points right of the marker from afar", x(10.4) + 6.9, 10.4, std::round(10.4 * 30) / 30},
  };
  enter({x(3), kVideo0});
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    move({step.x, kVideo0});
    EXPECT_EQ(flash(), step.flash);
    ASSERT_TRUE(blade());
    EXPECT_DOUBLE_EQ(*blade(), step.blade);
  }
}

TEST_F(RazorTest, EqualDistancesGoToTheCandidateListedFirst) {
  ProjectState doc;
  doc.markers.append(marker(5.5));
  doc.markers.append(marker(5.0));
  openRazor(doc);
  enter({x(5.25), kVideo0});  // 6 points from each
  EXPECT_EQ(flash(), 5.5);
}

TEST_F(RazorTest, TheBladeLiesOnTheDocumentsFrameGrid) {
  struct Case {
    const char* name;
    double frameRate;
    bool snap;
    double pointerSeconds;
    std::optional<double> flash;
    double blade;
  };
  const Case cases[] = {
      {"a candidate between frames: flash on it, blade on the frame", 30, true, 1.03, 1.01, 1.0},
      {"no snapping: the nearest frame", 30, false, 2.345, std::nullopt, 70.0 / 30},
      {"a rate below 1 counts as 1: whole seconds", 0.5, false, 2.6, std::nullopt, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    doc.frameRate = c.frameRate;
    doc.markers.append(marker(1.01));
    s.store.load(doc);
    if (!strip) openRazor(doc);
    s.ui.setSnapEnabled(c.snap);
    s.ui.snapIndicator().setTime(std::nullopt);
    enter({x(c.pointerSeconds), kVideo0});
    EXPECT_EQ(flash(), c.flash);
    ASSERT_TRUE(blade());
    EXPECT_NEAR(*blade(), c.blade, 1e-9);
  }
}

TEST_F(RazorTest, LeavingPastTheLeftEdgeClearsTheBladeAndCutsNothing) {
  ProjectState doc;
  doc.clips.append(video(0, 10));
  openRazor(doc);
  const qint64 revision = s.store.revision();
  enter({x(2), kVideo0});
  ASSERT_TRUE(blade());
  click({-3, kVideo0}, Qt::NoModifier, Qt::NoModifier, {{x(2), kVideo0}, {x(1), kVideo0}});
  EXPECT_FALSE(blade());
  EXPECT_EQ(s.store.revision(), revision);
  EXPECT_EQ(s.store.state().clips.size(), 1);

  // Leaving to the right or below keeps placing the blade.
  move({surface().width() + 30.0, surface().height() + 20.0}, Qt::LeftButton);
  EXPECT_TRUE(blade());
}

TEST_F(RazorTest, AClickCutsTheItemUnderTheBlade) {
  struct Counts {
    qsizetype clips, motions, audio;
  };
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> build;
    double at;
    qreal y;
    Counts after;
  };
  const Case cases[] = {
      {"video lane: the video clip",
       [](ProjectState& d) { d.clips.append(video(0, 10)); },
       4,
       kVideo0,
       {2, 0, 0}},
      {"audio lane: the sound",
       [](ProjectState& d) {
         d.clips.append(video(0, 10));
         d.audio.append(audio(0, 10));
       },
       4,
       kAudio0,
       {1, 0, 2}},
      {"ruler row, lanes not scrolled: the topmost item",
       [](ProjectState& d) { d.clips.append(video(0, 10)); },
       4,
       10,
       {2, 0, 0}},
      {"below the last lane: the topmost item",
       [](ProjectState& d) { d.clips.append(video(0, 10)); },
       4,
       200,
       {2, 0, 0}},
      {"a title over a clip: the title",
       [](ProjectState& d) {
         d.clips.append(video(0, 10));
         d.motions.append(motion(2, 4));
       },
       4,
       kVideo0,
       {1, 2, 0}},
      {"a locked lane: neither the locked title nor the locked clip under it",
       [](ProjectState& d) {
         d.clips.append(video(0, 10));
         d.motions.append(motion(2, 4));
         d.lockedVideoTracks.insert(0);
       },
       4,
       kVideo0,
       {1, 1, 0}},
      {"an unlocked title too near its start: nothing, the clip below untried",
       [](ProjectState& d) {
         d.clips.append(video(0, 10));
         d.motions.append(motion(2, 4));
       },
       2.1,
       kVideo0,
       {1, 1, 0}},
      {"a title of 0.1 s is hit over 0.2 s (and refuses so short a cut)",
       [](ProjectState& d) {
         d.clips.append(video(0, 10));
         d.motions.append(motion(2, 0.1));
       },
       2.15,
       kVideo0,
       {1, 1, 0}},
      {"speed 2, 10 s of source: hit at 4.9 s of timeline",
       [](ProjectState& d) {
         VideoClip c = video(0, 10);
         c.speed = 2;
         d.clips.append(c);
       },
       4.9,
       kVideo0,
       {2, 0, 0}},
      {"speed 2, 10 s of source: nothing at 5.1 s",
       [](ProjectState& d) {
         VideoClip c = video(0, 10);
         c.speed = 2;
         d.clips.append(c);
       },
       5.1,
       kVideo0,
       {1, 0, 0}},
      {"within 0.05 s of source of the start at speed 2: nothing",
       [](ProjectState& d) {
         VideoClip c = video(0, 10);
         c.speed = 2;
         d.clips.append(c);
       },
       0.02,
       kVideo0,
       {1, 0, 0}},
      {"a locked sound: nothing",
       [](ProjectState& d) {
         d.audio.append(audio(0, 10));
         d.lockedAudioTracks.insert(0);
       },
       4,
       kAudio0,
       {0, 0, 1}},
  };
  open(ProjectState());
  s.ui.setTool(EditorUIState::Tool::razor);
  s.ui.setSnapEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState doc;
    c.build(doc);
    s.store.load(doc);
    settle();
    click({x(c.at), c.y});
    const ProjectState& after = s.store.state();
    EXPECT_EQ(after.clips.size(), c.after.clips);
    EXPECT_EQ(after.motions.size(), c.after.motions);
    EXPECT_EQ(after.audio.size(), c.after.audio);
    // A cut is one undo step; a refused one records none.
    const bool cut = after.clips.size() + after.motions.size() + after.audio.size() >
                     doc.clips.size() + doc.motions.size() + doc.audio.size();
    EXPECT_EQ(s.store.undoStack().size(), cut ? 1 : 0);
  }
}

TEST_F(RazorTest, ShiftAtTheReleaseCutsEveryTrack) {
  ProjectState doc;
  doc.clips.append(video(0, 10, 0));
  doc.clips.append(video(0, 10, 1));
  doc.audio.append(audio(0, 10));
  struct Case {
    const char* name;
    Qt::KeyboardModifiers atPress, atRelease;
    qsizetype clips, audio;
  };
  const Case cases[] = {
      {"Shift at the release", Qt::NoModifier, Qt::ShiftModifier, 4, 2},
      {"Shift only at the press: the lane under the pointer", Qt::ShiftModifier, Qt::NoModifier, 3,
       1},
  };
  openRazor(doc);
  s.ui.setSnapEnabled(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.store.load(doc);
    settle();
    click({x(4), kVideo0}, c.atRelease, c.atPress, {{x(2), kVideo0}, {x(3), kVideo0}});
    EXPECT_EQ(s.store.state().clips.size(), c.clips);
    EXPECT_EQ(s.store.state().audio.size(), c.audio);
    // The cut happened once, at the release position.
    for (const VideoClip& v : s.store.state().clips)
      EXPECT_TRUE(v.timelineStart == 0 || std::abs(v.timelineStart - 4) < 1e-9);
  }
}

TEST_F(RazorTest, TheRulerRowCutsALaneScrolledOutOfViewAbove) {
  ProjectState doc;
  for (int t = 0; t < 4; ++t) doc.clips.append(video(0, 10, t));
  open(doc, 24, 900, 120);  // lanes 92 high: four video lanes and a sound lane do not fit
  s.ui.setTool(EditorUIState::Tool::razor);
  s.ui.setSnapEnabled(false);
  s.ui.viewport().vFollowBase = false;
  s.ui.viewport().setVScroll(30);
  settle();
  // y 10 on the ruler row is lanes' content y 10 − 28 + 30 = 12: the top lane (track 3).
  click({x(4), 10});
  QList<qint64> cutTracks;
  for (const VideoClip& v : s.store.state().clips)
    if (v.timelineStart > 0) cutTracks.append(v.track);
  EXPECT_EQ(cutTracks, QList<qint64>{3});
}

TEST_F(RazorTest, CandidatesFollowTheDocumentNotThePlayhead) {
  ProjectState doc;
  doc.clips.append(video(0, 30));
  openRazor(doc);
  enter({x(20), kVideo0});  // candidates built with the playhead at 0
  s.playhead.setCurrentTime(12);
  move({x(12) + 3, kVideo0});
  EXPECT_EQ(flash(), std::nullopt);
  // An edit rebuilds them, and the resting blade snaps at once.
  s.store.mutate([](ProjectState& d) { d.markers.append(marker(25)); });
  EXPECT_EQ(flash(), 12.0);
}

TEST_F(RazorTest, AZoomUnderARestingPointerMovesTheBlade) {
  openRazor(ProjectState());
  s.ui.setSnapEnabled(false);
  enter({240, kVideo0});
  EXPECT_DOUBLE_EQ(*blade(), 10.0);
  s.ui.setPixelsPerSecond(48);
  EXPECT_DOUBLE_EQ(*blade(), 5.0);
}

TEST_F(RazorTest, TheBladeCursorShowsFromEnteringToLeavingAndWhenTheToolChanges) {
  openRazor(ProjectState());
  CursorCoordinator& cursors = s.ui.cursors();
  enter({100, kVideo0});
  ASSERT_FALSE(cursors.owners().isEmpty());
  EXPECT_EQ(cursors.owners().last(), RazorSurface::kCursorOwner);
  EXPECT_EQ(cursors.current(), RazorBladeCursor::cursor());
  EXPECT_EQ(cursors.current().hotSpot, QPoint(13, 22));
  // The blade is drawn: opaque pixels along the cutting edge's column.
  EXPECT_GT(cursors.current().image.pixelColor(13, 15).alpha(), 200);
  EXPECT_EQ(cursors.current().image.pixelColor(1, 1).alpha(), 0);

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&surface(), &leave);
  EXPECT_FALSE(cursors.owners().contains(RazorSurface::kCursorOwner));
  EXPECT_FALSE(blade());

  enter({100, kVideo0});
  s.ui.setTool(EditorUIState::Tool::select);  // from the keyboard, pointer resting
  EXPECT_FALSE(surface().isVisible());
  EXPECT_FALSE(cursors.owners().contains(RazorSurface::kCursorOwner));
  EXPECT_FALSE(blade());
}

}  // namespace
