// Trim handles and fade dots of real clip blocks: where they exist, the
// live trim (frame rounding, snapping, ripple with Ctrl, roll with Alt,
// the readout) and the live fade, each drag one undo step.

#include "ClipViewsFixture.h"

#include "UI/Timeline/ClipHandles.h"
#include "UI/Timeline/ClipSlip.h"

namespace {

using namespace ClipViewsTest;
using EditorOps::TrimEdge;

struct Trims : ClipViews {
  // A: 2 s on track 0 from 1 s (clear of the playhead's grabber at 0), with
  // 2 s of source before it; B right after it.
  VideoClip a = video(1, 2, 0);
  VideoClip b = video(3, 1, 0);

  ProjectState doc(double fps, double bStart = 3, double bLength = 1) {
    a.sourceStart = 2;
    b.timelineStart = bStart;
    b.sourceDuration = bLength;
    b.sourceStart = 0.5;
    ProjectState d;
    d.frameRate = fps;
    d.clips = {a, b};
    return d;
  }
  void open(const ProjectState& d, qreal pps = 100) {
    load(d);
    s.ui.setPixelsPerSecond(pps);
    settle();
  }
  // A point on the trim strip of `edge` of `id`'s block.
  QPoint strip(const QUuid& id, TrimEdge edge) {
    const QRectF r = rect(id);
    return QPointF(edge == TrimEdge::leading ? r.left() + 2 : r.right() - 2, r.center().y())
        .toPoint();
  }
  // Press on the strip, move by each dx in turn (modifiers held), and
  // report the readout seen at the last move; release unless `hold`.
  std::optional<DragReadout::Info> trim(const QUuid& id, TrimEdge edge, QList<qreal> dxs,
                                        Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QPoint at = strip(id, edge);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
    for (qreal dx : dxs) moveTo(at, {dx, 0}, mods);
    const auto info = s.ui.dragReadout().info();
    release(at, {dxs.last(), 0}, mods);
    return info;
  }
  const VideoClip& A() const { return *clip(a.id); }
  const VideoClip& B() const { return *clip(b.id); }
};

TEST_F(Trims, HandlesOnlyWithSelectToolOnUnlockedBlocks) {
  struct Case {
    const char* name;
    EditorUIState::Tool tool;
    bool locked;
    bool expected;
  };
  const Case cases[] = {{"select tool, unlocked", EditorUIState::Tool::select, false, true},
                        {"razor tool", EditorUIState::Tool::razor, false, false},
                        {"locked track", EditorUIState::Tool::select, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState d = doc(30);
    if (c.locked) d.lockedVideoTracks.insert(0);
    open(d);
    s.ui.setTool(c.tool);
    const auto hit = body->handleAt(strip(a.id, TrimEdge::trailing));
    EXPECT_EQ(hit.has_value(), c.expected);
    if (hit) {
      EXPECT_EQ(hit->kind, TimelineBody::HandleHit::Kind::trim);
      EXPECT_EQ(hit->edge, TrimEdge::trailing);
    }
  }
  // Away from the pointer an unselected block shows none; selected it does.
  EXPECT_FALSE(ClipHandles::trimHandlesShown(EditorUIState::Tool::select, false, false, false));
  EXPECT_TRUE(ClipHandles::trimHandlesShown(EditorUIState::Tool::select, true, false, false));
  // The middle of a block is no handle: a press there is a body drag.
  s.ui.setTool(EditorUIState::Tool::select);
  EXPECT_FALSE(body->handleAt(centre(a.id)));
}

TEST_F(Trims, TrailingStepsRoundToWholeFramesOfTheProjectRate) {
  struct Case {
    const char* name;
    double fps;
    qreal dx;  // points at 20 points per second
    double length;
  };
  const Case cases[] = {
      {"10 points at 30 fps is 15 frames", 30, 10, 2.5},
      {"11 points asks 16.5 frames and gets 17", 30, 11, 2 + 17.0 / 30},
      {"10 points at 24 fps is 12 frames", 24, 10, 2.5},
      {"11 points at 24 fps is 13 frames", 24, 11, 2 + 13.0 / 24},
      {"fps 0 rounds to whole seconds", 0, 11, 3},
      {"fps 0, a small step rounds to nothing", 0, 9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(doc(c.fps, 10), 20);
    trim(a.id, TrimEdge::trailing, {c.dx});
    EXPECT_NEAR(A().effectiveDuration(), c.length, 1e-9);
    EXPECT_DOUBLE_EQ(A().timelineStart, 1);
  }
}

TEST_F(Trims, TrailingTrimStopsAtTheEndOfTheMedia) {
  // A uses source 2..4 s of a 5-second file: the tail can grow by 1 s only,
  // and only where the library knows the file's length.
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "library knows the file" : "file not in the library");
    ProjectState d = doc(30, 20);
    if (known) {
      MediaAsset file;
      file.url = a.sourceURL;
      file.duration = 5;
      d.library = {file};
    }
    open(d, 20);
    trim(a.id, TrimEdge::trailing, {60});  // asks for 3 s more
    EXPECT_NEAR(A().sourceDuration, known ? 3 : 5, 1e-9);
  }
}

TEST_F(Trims, EveryDragIsOneUndoStepEvenBackWhereItBegan) {
  open(doc(30, 10));
  const ProjectState before = s.store.state();
  const qint64 revision = s.store.revision();
  const QPoint at = strip(a.id, TrimEdge::trailing);
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
  moveTo(at, {50, 0});
  EXPECT_NEAR(A().sourceDuration, 2.5, 1e-9);
  EXPECT_EQ(s.store.revision(), revision);  // live: no step, no revision yet
  moveTo(at, {0, 0});
  release(at, {0, 0});
  EXPECT_EQ(s.store.undoStack().size(), 1);
  EXPECT_EQ(s.store.revision(), revision + 1);
  EXPECT_EQ(s.store.state(), before);
  EXPECT_FALSE(s.ui.dragReadout().info());

  trim(a.id, TrimEdge::trailing, {30, 60});
  EXPECT_EQ(s.store.undoStack().size(), 2);
  s.store.undo();
  EXPECT_EQ(s.store.state(), before);  // the whole drag in one step

  // A press without travel is no drag and records nothing.
  QTest::mouseClick(body, Qt::LeftButton, Qt::NoModifier, strip(a.id, TrimEdge::trailing));
  EXPECT_EQ(s.store.undoStack().size(), 1);
}

TEST_F(Trims, ModesRippleAndRollWithTheirReadouts) {
  struct Case {
    const char* name;
    double bStart, bLength;
    TrimEdge edge;
    qreal dx;
    Qt::KeyboardModifiers mods;
    double aStart, aLength, bStartAfter, bLengthAfter;
    QString primary, secondary;
    TrimMode mode;
  };
  const Case cases[] = {
      {"regular trailing, held by the neighbour", 3, 1, TrimEdge::trailing, 50, Qt::NoModifier, 1,
       2, 3, 1, "+0:00:00", "0:02:00", TrimMode::regular},
      {"Ctrl ripples the neighbour along", 3, 1, TrimEdge::trailing, 50, Qt::ControlModifier, 1,
       2.5, 3.5, 1, "ripple +0:00:15", "0:02:15", TrimMode::ripple},
      {"Ctrl at the leading edge keeps the start", 3, 1, TrimEdge::leading, 50, Qt::ControlModifier,
       1, 1.5, 2.5, 1, "ripple +0:00:00", "0:01:15", TrimMode::ripple},
      {"Alt rolls the cut", 3, 1, TrimEdge::trailing, 50, Qt::AltModifier, 1, 2.5, 3.5, 0.5,
       "roll +0:00:15", "cut at 0:03:15", TrimMode::roll},
      {"Alt roll leaves the partner 0.1 s", 3, 0.2, TrimEdge::trailing, 50, Qt::AltModifier, 1, 2.1,
       3.1, 0.1, "roll +0:00:03", "cut at 0:03:03", TrimMode::roll},
      {"Alt roll back stops at the partner's source start", 3, 1, TrimEdge::trailing, -80,
       Qt::AltModifier, 1, 1.5, 2.5, 1.5, "roll -0:00:15", "cut at 0:02:15", TrimMode::roll},
      {"Alt with a 0.03 s gap is a regular trim", 3.03, 1, TrimEdge::trailing, 50, Qt::AltModifier,
       1, 2.03, 3.03, 1, "+0:00:00", "0:02:00", TrimMode::regular},
      {"Alt with Ctrl and no partner ripples", 3.03, 1, TrimEdge::trailing, 50,
       Qt::AltModifier | Qt::ControlModifier, 1, 2.5, 3.53, 1, "ripple +0:00:15", "0:02:15",
       TrimMode::ripple},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(doc(30, c.bStart, c.bLength));
    const auto info = trim(a.id, c.edge, {c.dx}, c.mods);
    EXPECT_NEAR(A().timelineStart, c.aStart, 1e-9);
    EXPECT_NEAR(A().effectiveDuration(), c.aLength, 1e-9);
    EXPECT_NEAR(B().timelineStart, c.bStartAfter, 1e-9);
    EXPECT_NEAR(B().effectiveDuration(), c.bLengthAfter, 1e-9);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->primary, c.primary);
    EXPECT_EQ(info->secondary, c.secondary);
    EXPECT_EQ(body->trimMode(a.id, c.edge), c.mode);  // it colours the grip after the drag
    EXPECT_EQ(s.store.undoStack().size(), 1);
  }
}

TEST_F(Trims, CtrlPressedMidDragTakesEffectAtTheNextMove) {
  open(doc(30));
  const QPoint at = strip(a.id, TrimEdge::trailing);
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
  moveTo(at, {50, 0});
  EXPECT_NEAR(B().timelineStart, 3, 1e-9);  // A is held by B
  EXPECT_EQ(body->trimMode(a.id, TrimEdge::trailing), TrimMode::regular);
  moveTo(at, {50, 0}, Qt::ControlModifier);
  EXPECT_EQ(body->trimMode(a.id, TrimEdge::trailing), TrimMode::ripple);
  EXPECT_NEAR(B().timelineStart, 3, 1e-9);  // same amount: not published again
  moveTo(at, {60, 0}, Qt::ControlModifier);
  EXPECT_NEAR(B().timelineStart, 3.6, 1e-9);
  release(at, {60, 0}, Qt::ControlModifier);
  // The next regular drag turns the grip white at its first change.
  const QPoint again = strip(a.id, TrimEdge::trailing);
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, again);
  moveTo(again, {-10, 0});
  EXPECT_EQ(body->trimMode(a.id, TrimEdge::trailing), TrimMode::regular);
  release(again, {-10, 0});
}

TEST_F(Trims, SnappingCatchesHoldsAndLetsGo) {
  open(doc(30, 10));
  s.ui.setSnapEnabled(true);
  s.playhead.seek(4);
  const QPoint at = strip(a.id, TrimEdge::trailing);
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
  struct Step {
    const char* name;
    qreal dx;
    double end;
    std::optional<double> flash;
  };
  const Step steps[] = {
      {"6 points short of the playhead jumps onto it", 94, 4, 4},
      {"12 points past it still holds", 112, 4, 4},
      {"13 points past it lets go", 113, 4 + 4.0 / 30, std::nullopt},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.name);
    moveTo(at, {st.dx, 0});
    EXPECT_NEAR(A().timelineEnd(), st.end, 1e-9);
    EXPECT_EQ(s.ui.snapIndicator().time(), st.flash);
  }
  release(at, {113, 0});
  EXPECT_FALSE(s.ui.snapIndicator().time());

  // A leading edge dragged left past time 0 stops there.
  ProjectState d = doc(30, 10);
  d.clips[0].timelineStart = 0.5;
  open(d);
  s.ui.setSnapEnabled(true);
  trim(a.id, TrimEdge::leading, {-100});
  EXPECT_NEAR(A().timelineStart, 0, 1e-9);
  EXPECT_NEAR(A().sourceStart, 1.5, 1e-9);
}

TEST(TrimRules, RollPartnerWithinTwoHundredthsOfASecond) {
  ProjectState s;
  VideoClip c = TimelineTest::video(0, 2);
  VideoClip fast = TimelineTest::video(2.01, 2);
  fast.speed = 2;  // 1 s on the timeline
  VideoClip after = TimelineTest::video(3.035, 1);
  VideoClip other = TimelineTest::video(2, 1, 1);  // another track
  s.clips = {c, fast, after, other};
  EXPECT_EQ(ClipTrim::adjacentClipID(s, c.id, TrimEdge::trailing), fast.id);
  EXPECT_EQ(ClipTrim::adjacentClipID(s, fast.id, TrimEdge::leading), c.id);
  EXPECT_FALSE(ClipTrim::adjacentClipID(s, fast.id, TrimEdge::trailing));  // 0.025 s gap
  s.clips[2].timelineStart = 3.029;
  EXPECT_EQ(ClipTrim::adjacentClipID(s, fast.id, TrimEdge::trailing), after.id);  // 0.019 s
  EXPECT_FALSE(ClipTrim::adjacentClipID(s, c.id, TrimEdge::leading));
}

struct Fades : ClipViews {
  VideoClip ten = video(1, 10, 0);  // clear of the playhead's grabber at 0

  void open(bool muted = false, double length = 10) {
    ten.isMuted = muted;
    ten.sourceDuration = length;
    ProjectState d;
    d.frameRate = 30;
    d.clips = {ten};
    load(d);
    s.ui.setPixelsPerSecond(20);
    settle();
    s.ui.select({ten.id}, ten.id);
    settle();
  }
  QPoint dot(TrimEdge edge) {
    const VideoClip& c = *clip(ten.id);
    return ClipHandles::fadeDotCentre(rect(ten.id), edge,
                                      edge == TrimEdge::leading ? c.fadeIn : c.fadeOut, 20, false)
        .toPoint();
  }
  void dragDot(TrimEdge edge, qreal dx) {
    const QPoint at = dot(edge);
    QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
    moveTo(at, {dx, 0});
    release(at, {dx, 0});
  }
};

TEST_F(Fades, DotsSetTheFadesWithinTheirClamps) {
  struct Case {
    const char* name;
    TrimEdge edge;
    qreal dx;
    double fadeIn, fadeOut;
  };
  const Case cases[] = {
      {"left dot 100 points right: 5 s in", TrimEdge::leading, 100, 5, 0},
      {"left dot 300 points right stops at 9 s", TrimEdge::leading, 300, 9, 0},
      {"left dot left of the start gives 0", TrimEdge::leading, -40, 0, 0},
      {"right dot 40 points left: 2 s out", TrimEdge::trailing, -40, 0, 2},
      {"right dot to the right gives 0", TrimEdge::trailing, 30, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open();
    ASSERT_TRUE(body->handleAt(dot(c.edge)));
    EXPECT_EQ(body->handleAt(dot(c.edge))->kind, TimelineBody::HandleHit::Kind::fade);
    dragDot(c.edge, c.dx);
    EXPECT_DOUBLE_EQ(clip(ten.id)->fadeIn, c.fadeIn);
    EXPECT_DOUBLE_EQ(clip(ten.id)->fadeOut, c.fadeOut);
    EXPECT_DOUBLE_EQ(clip(ten.id)->effectiveDuration(), 10);  // a fade never trims
  }
}

TEST_F(Fades, EachDragIsOneUndoStepBackToItsFirstChange) {
  open();
  const ProjectState before = s.store.state();
  const QPoint at = dot(TrimEdge::leading);
  QTest::mousePress(body, Qt::LeftButton, Qt::NoModifier, at);
  for (qreal dx : {10, 40, 60}) moveTo(at, {dx, 0});
  EXPECT_DOUBLE_EQ(clip(ten.id)->fadeIn, 3);  // live
  EXPECT_TRUE(s.store.undoStack().isEmpty());
  release(at, {60, 0});
  EXPECT_EQ(s.store.undoStack().size(), 1);
  // The dot now sits at the inner end of its ramp and drags from there.
  dragDot(TrimEdge::leading, -20);
  EXPECT_DOUBLE_EQ(clip(ten.id)->fadeIn, 2);
  EXPECT_EQ(s.store.undoStack().size(), 2);
  s.store.undo();
  s.store.undo();
  EXPECT_EQ(s.store.state(), before);
}

TEST_F(Fades, NoDotsOnNarrowMutedUnselectedOrRazorBlocks) {
  struct Case {
    const char* name;
    bool muted;
    double length;  // seconds at 20 points per second
    bool selected;
    EditorUIState::Tool tool;
  };
  const Case cases[] = {
      {"56 points wide", false, 2.875, true, EditorUIState::Tool::select},
      {"muted", true, 10, true, EditorUIState::Tool::select},
      {"unselected", false, 10, false, EditorUIState::Tool::select},
      {"razor tool", false, 10, true, EditorUIState::Tool::razor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.muted, c.length);
    if (!c.selected) s.ui.deselectAll();
    s.ui.setTool(c.tool);
    const auto hit = body->handleAt(dot(TrimEdge::leading));
    EXPECT_FALSE(hit && hit->kind == TimelineBody::HandleHit::Kind::fade);
    s.ui.setTool(EditorUIState::Tool::select);
  }
}

TEST(FadeGeometry, RampsRiseFromTheBottomCorners) {
  const QPainterPath video = ClipHandles::fadeRamps({200, 40}, 1, 2, 20, false);
  ASSERT_EQ(video.elementCount(), 4);
  EXPECT_EQ(QPointF(video.elementAt(0)), QPointF(0, 39));
  EXPECT_EQ(QPointF(video.elementAt(1)), QPointF(20, 28));  // rise min(12, 0.3 h) = 12
  EXPECT_EQ(QPointF(video.elementAt(2)), QPointF(200, 39));
  EXPECT_EQ(QPointF(video.elementAt(3)), QPointF(160, 28));
  const QPainterPath audio = ClipHandles::fadeRamps({200, 20}, 0, 1, 20, true);
  ASSERT_EQ(audio.elementCount(), 2);                       // no fade-in ramp at 0
  EXPECT_EQ(QPointF(audio.elementAt(1)), QPointF(180, 6));  // rise 0.7 h = 14
}

// ---- Slip -------------------------------------------------------------------

struct Slips : ClipViews {
  VideoClip c = video(1, 2, 0);
  void open(double speed, double sourceStart) {
    c.speed = speed;
    c.sourceStart = sourceStart;
    c.sourceDuration = 2 * speed;
    ProjectState d;
    d.frameRate = 30;
    d.clips = {c};
    load(d);
  }
};

TEST_F(Slips, MetaDragMovesTheInPointOnlyAndUndoesInOneStep) {
  struct Case {
    const char* name;
    double speed, sourceStart;
    qreal dx;  // points at 100 points per second
    double inPoint;
    QString readout;
  };
  const Case cases[] = {
      {"left half a second at speed 2 is one source second", 2, 3, -50, 4, "slip +0:00:15"},
      {"right half a second shows earlier material", 1, 3, 50, 2.5, "slip -0:00:15"},
      {"the in-point stops at 0", 1, 0.2, 50, 0, "slip -0:00:15"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    open(k.speed, k.sourceStart);
    const ProjectState before = s.store.state();
    const QPoint at = press(c.id, Qt::MetaModifier);
    moveTo(at, {k.dx / 2, 0}, Qt::MetaModifier);
    moveTo(at, {k.dx, 0});  // Meta released mid-drag: still a slip
    const auto info = s.ui.dragReadout().info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->primary, k.readout);
    EXPECT_TRUE(s.ui.dragGhost().draggingIDs().isEmpty());  // no ghost: the document is live
    EXPECT_NEAR(clip(c.id)->sourceStart, k.inPoint, 1e-9);
    release(at, {k.dx, 0});
    const VideoClip& after = *clip(c.id);
    EXPECT_NEAR(after.sourceStart, k.inPoint, 1e-9);
    EXPECT_DOUBLE_EQ(after.timelineStart, 1);
    EXPECT_DOUBLE_EQ(after.sourceDuration, 2 * k.speed);
    EXPECT_EQ(s.ui.selectedIDs(), QSet<QUuid>{c.id});
    EXPECT_FALSE(s.ui.dragReadout().info());
    EXPECT_EQ(s.store.undoStack().size(), 1);
    s.store.undo();
    EXPECT_EQ(s.store.state(), before);
  }
}

// The picture's own sound slips with it, by the same source seconds, as
// far as the half with less media allows; a sound on a locked track stays.
TEST_F(Slips, ALinkedSoundSlipsWithItsPicture) {
  struct Case {
    const char* name;
    double pictureIn, soundIn;
    std::optional<double> pictureMedia, soundMedia;  // library lengths
    bool soundLocked;
    qreal dx;  // points at 100 points per second
    double pictureAfter, soundAfter;
  };
  const std::optional<double> unknown;
  const Case cases[] = {
      {"a second later in both", 0, 0, unknown, unknown, false, -100, 1, 1},
      {"the sound's shorter media stops both", 0, 0, 10, 2.5, false, -100, 0.5, 0.5},
      {"the picture's shorter media stops both", 0, 0, 2.25, 10, false, -100, 0.25, 0.25},
      {"earlier: the sound's in stops both at 0", 1, 0.3, unknown, unknown, false, 50, 0.7, 0},
      {"a locked sound stays and bounds nothing", 0, 0, 10, 2.5, true, -100, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    VideoClip picture = video(1, 2, 0);
    picture.sourceStart = k.pictureIn;
    AudioClip sound = audio(1, 2, 0);
    sound.sourceStart = k.soundIn;
    picture.linkID = sound.linkID = QUuid::createUuid();
    ProjectState d;
    d.frameRate = 30;
    d.clips = {picture};
    d.audio = {sound};
    auto asset = [](const QUrl& url, double length) {
      MediaAsset m;
      m.url = url;
      m.name = url.fileName();
      m.duration = length;
      return m;
    };
    if (k.pictureMedia) d.library.append(asset(picture.sourceURL, *k.pictureMedia));
    if (k.soundMedia) d.library.append(asset(sound.sourceURL, *k.soundMedia));
    if (k.soundLocked) d.lockedAudioTracks.insert(0);
    load(d);
    const ProjectState before = s.store.state();
    const QPoint at = press(picture.id, Qt::MetaModifier);
    moveTo(at, {k.dx, 0}, Qt::MetaModifier);
    EXPECT_NEAR(s.store.state().audio.at(0).sourceStart, k.soundAfter, 1e-9);  // live
    release(at, {k.dx, 0});
    EXPECT_NEAR(s.store.state().clips.at(0).sourceStart, k.pictureAfter, 1e-9);
    EXPECT_NEAR(s.store.state().audio.at(0).sourceStart, k.soundAfter, 1e-9);
    EXPECT_DOUBLE_EQ(s.store.state().audio.at(0).timelineStart, 1);
    EXPECT_DOUBLE_EQ(s.store.state().audio.at(0).sourceDuration, 2);
    EXPECT_EQ(s.store.undoStack().size(), 1);
    s.store.undo();
    EXPECT_EQ(s.store.state(), before);
  }
}

TEST(SlipRules, MediaEndBoundsTheOutPointWhenKnown) {
  VideoClip c = TimelineTest::video(0, 2);
  c.sourceStart = 1;
  EXPECT_DOUBLE_EQ(ClipSlip::slipAmount(c, 5, 4), 1);  // out-point stops at 4
  EXPECT_DOUBLE_EQ(ClipSlip::slipAmount(c, 5, std::nullopt), 5);
  EXPECT_DOUBLE_EQ(ClipSlip::slipAmount(c, -5, 4), -1);  // in-point stops at 0
  c.sourceStart = 3;  // already past a 4 s media's end: earlier only
  EXPECT_DOUBLE_EQ(ClipSlip::slipAmount(c, 1, 4), 0);
  EXPECT_DOUBLE_EQ(ClipSlip::slipAmount(c, -0.5, 4), -0.5);
}

}  // namespace
