// Running editor commands: when each one declines its key, and what the
// used ones do to the document, the player and the editor state.

#include "CommandFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/Model/FrameGrid.h"

#include <QtMath>

namespace {

using C = EditorCommand;
using namespace EditFixtures;

struct EditorSnapshot {
  QSet<QUuid> selection;
  std::optional<QUuid> primary;
  bool inspectorDismissed, previewExpanded, snap, magnet;
  EditorUIState::Tool tool;
  qreal pps, trackScale, hScroll;
  TimelineClipboard clipboard;
  bool operator==(const EditorSnapshot&) const = default;
};

EditorSnapshot snapshot(const EditorUIState& ui) {
  return {ui.selectedIDs(),
          ui.primaryClipID(),
          ui.isInspectorDismissed(),
          ui.isPreviewExpanded(),
          ui.snapEnabled(),
          ui.magnetEnabled(),
          ui.tool(),
          ui.pixelsPerSecond(),
          ui.trackScale(),
          ui.viewport().hScroll(),
          ui.clipboard()};
}

TEST(EditorCommandsTest, OnAnEmptyProjectCommandsWithNothingToActOnDecline) {
  struct Case {
    const char* name;
    C command;
    bool used;
  };
  const Case cases[] = {
      {"space", C::playPause, false},
      {"J", C::shuttleReverse, false},
      {"L", C::shuttleForward, false},
      {"K stops whatever the project", C::shuttleStop, true},
      {"inspector without a selection", C::toggleInspector, false},
      {"full screen without video", C::toggleFullscreen, false},
      {"delete without a selection", C::deleteLeaveGap, false},
      {"ripple delete without a selection", C::rippleDelete, false},
      {"ripple trim head without a clip", C::rippleTrimHead, false},
      {"ripple trim tail without a clip", C::rippleTrimTail, false},
      {"select all", C::selectAll, false},
      {"copy", C::copy, false},
      {"cut", C::cut, false},
      {"paste with an empty clipboard", C::paste, false},
      {"insert paste with an empty clipboard", C::pasteInsert, false},
      {"nudge", C::nudgeLeft, false},
      {"big nudge", C::nudgeRightBig, false},
      {"extend edit", C::extendEdit, false},
      {"previous marker", C::prevMarker, false},
      {"next marker", C::nextMarker, false},
      {"a refused cut still uses its key", C::splitAtPlayhead, true},
      {"escape", C::escape, true},
      {"zoom to fit an empty project", C::zoomFit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    const EditorSnapshot before = snapshot(rig.ui);
    EXPECT_EQ(rig.run(c.command), c.used);
    if (c.used) continue;
    EXPECT_EQ(rig.store.revision(), 0);
    EXPECT_TRUE(rig.store.undoStack().isEmpty());
    EXPECT_TRUE(rig.transport.calls.isEmpty());
    EXPECT_TRUE(snapshot(rig.ui) == before);
  }
}

TEST(EditorCommandsTest, FullScreenNeedsAVideoClip) {
  struct Case {
    const char* name;
    ProjectState document;
    bool used;
  };
  ProjectState motionOnly, audioOnly, withVideo;
  motionOnly.motions.append(motion(0, 3));
  audioOnly.audio.append(sound(0, 3));
  withVideo.clips.append(video(0, 3));
  const Case cases[] = {
      {"motion only", motionOnly, false},
      {"audio only", audioOnly, false},
      {"a video clip", withVideo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.load(c.document);
    EXPECT_EQ(rig.run(C::toggleFullscreen), c.used);
    EXPECT_EQ(rig.ui.isPreviewExpanded(), c.used);
  }
}

TEST(EditorCommandsTest, TransportCommandsReachThePlayer) {
  struct Case {
    const char* name;
    C command;
    double playhead;
    QStringList calls;
  };
  const Case cases[] = {
      {"space", C::playPause, 1, {"togglePlayback"}},
      {"J", C::shuttleReverse, 1, {"shuttle reverse"}},
      {"L", C::shuttleForward, 1, {"shuttle forward"}},
      {"K", C::shuttleStop, 1, {"pause"}},
      {"step back at 0 asks for a frame before 0", C::stepBack, 0, {"pause", "seek -0.0333"}},
      {"step forward", C::stepForward, 2, {"pause", "seek 2.0333"}},
      {"step back a second", C::stepBackLong, 2, {"pause", "seek 1.0000"}},
      {"step forward a second", C::stepForwardLong, 2, {"pause", "seek 3.0000"}},
      {"previous edit", C::prevEdit, 2, {"previousEdit"}},
      {"next edit", C::nextEdit, 2, {"nextEdit"}},
      {"start", C::goToStart, 2, {"seek 0.0000"}},
      {"end of the longest item", C::goToEnd, 2, {"seek 7.5000"}},
  };
  ProjectState document;
  document.clips.append(video(0, 6));
  document.audio.append(sound(1, 6.5));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.load(document);
    rig.transport.time = c.playhead;
    EXPECT_TRUE(rig.run(c.command));
    EXPECT_EQ(rig.transport.calls, c.calls);
  }
}

TEST(EditorCommandsTest, MarkerKeyTogglesTheMarkerNearThePlayhead) {
  struct Case {
    const char* name;
    QList<double> markers;
    double playhead;
    QList<double> expected;
  };
  const Case cases[] = {
      {"0.04 s away: removed", {1.04}, 1, {}},
      {"0.06 s away: a second marker", {1.06}, 1, {1.06, 1}},
      {"two near ones: the first in the list goes", {1.03, 0.98}, 1, {0.98}},
      {"never below 0", {}, -0.5, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    for (double t : c.markers) document.markers.append(Marker{QUuid::createUuid(), t, {}});
    rig.load(document);
    rig.transport.time = c.playhead;
    EXPECT_TRUE(rig.run(C::muteOrMarker));
    QList<double> times;
    for (const Marker& m : rig.state().markers) times << m.time;
    EXPECT_EQ(times, c.expected);
    EXPECT_EQ(rig.store.undoStack().size(), 1);
  }
}

TEST(EditorCommandsTest, MarkerKeyMutesTheSelectionAsClipsInOneStep) {
  // A picture with its linked sound (the picture's own sound muted, as a
  // separated pair has it), and an unlinked picture and sound.
  VideoClip pair = video(0, 3);
  pair.isMuted = true;
  AudioClip pairSound = sound(0, 3);
  linkPair(pair, pairSound);
  const VideoClip loose = video(3, 2);
  const AudioClip music = sound(0, 5, 1);
  const MotionClip title = motion(0, 2);
  struct Case {
    const char* name;
    QSet<QUuid> selected;
    bool used;  // a step recorded
    bool pairMuted, pairSoundMuted, looseMuted, musicMuted;
  };
  const Case cases[] = {
      {"a selected pair mutes its sound once",
       {pair.id, pairSound.id},
       true,
       true,
       true,
       false,
       false},
      {"the picture alone mutes what plays, its sound", {pair.id}, true, true, true, false, false},
      {"the sound alone", {pairSound.id}, true, true, true, false, false},
      {"unlinked items each flip", {loose.id, music.id}, true, true, false, true, true},
      {"a pair and an unlinked clip",
       {pair.id, pairSound.id, loose.id},
       true,
       true,
       true,
       true,
       false},
      {"a motion clip has no sound to mute", {title.id}, false, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    document.clips = {pair, loose};
    document.audio = {pairSound, music};
    document.motions = {title};
    rig.load(document);
    rig.ui.select(c.selected, *c.selected.cbegin());
    EXPECT_TRUE(rig.run(C::muteOrMarker));
    EXPECT_TRUE(rig.state().markers.isEmpty());
    EXPECT_EQ(rig.store.undoStack().size(), c.used ? 1 : 0);
    EXPECT_EQ(rig.state().clips.at(0).isMuted, c.pairMuted);
    EXPECT_EQ(rig.state().audio.at(0).isMuted, c.pairSoundMuted);
    EXPECT_EQ(rig.state().clips.at(1).isMuted, c.looseMuted);
    EXPECT_EQ(rig.state().audio.at(1).isMuted, c.musicMuted);
    // A second press undoes the first, in one more step.
    EXPECT_TRUE(rig.run(C::muteOrMarker));
    EXPECT_TRUE(rig.state() == document);
    EXPECT_EQ(rig.store.undoStack().size(), c.used ? 2 : 0);
  }
}

TEST(EditorCommandsTest, InAndOutPointsNeverCross) {
  struct Case {
    const char* name;
    std::optional<double> in, out;
    C command;
    double playhead;
    std::optional<double> expectedIn, expectedOut;
  };
  const std::optional<double> none;
  const Case cases[] = {
      {"in exactly at the out point clears it", none, 5, C::markIn, 5, 5, none},
      {"in past the out point clears it", none, 5, C::markIn, 6, 6, none},
      {"in before the out point keeps it", none, 5, C::markIn, 4, 4, 5},
      {"out exactly at the in point clears it", 3, none, C::markOut, 3, none, 3},
      {"out before the in point clears it", 3, none, C::markOut, 2, none, 2},
      {"out after the in point keeps it", 3, none, C::markOut, 4, 3, 4},
      {"in is not clamped to 0", none, none, C::markIn, -1, -1, none},
      {"clear in", 3, 5, C::clearIn, 0, none, 5},
      {"clear out", 3, 5, C::clearOut, 0, 3, none},
      {"clear both", 3, 5, C::clearInOut, 0, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    document.inPoint = c.in;
    document.outPoint = c.out;
    rig.load(document);
    rig.transport.time = c.playhead;
    EXPECT_TRUE(rig.run(c.command));
    EXPECT_EQ(rig.state().inPoint, c.expectedIn);
    EXPECT_EQ(rig.state().outPoint, c.expectedOut);
    EXPECT_EQ(rig.store.undoStack().size(), c.command == C::clearInOut ? 2 : 1);
  }
}

TEST(EditorCommandsTest, NudgesMoveTheSelectionByFrames) {
  struct Case {
    const char* name;
    double start;
    C command;
    bool used;
    double expected;
  };
  const Case cases[] = {
      {"one frame earlier", 2, C::nudgeLeft, true, 2 - 1.0 / 30},
      {"one frame later", 2, C::nudgeRight, true, 2 + 1.0 / 30},
      {"five frames earlier", 2, C::nudgeLeftBig, true, 2 - 5.0 / 30},
      {"five frames later", 2, C::nudgeRightBig, true, 2.1666666666666665},
      {"no room before 0: declined", 0, C::nudgeLeft, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    const VideoClip clip = video(c.start, 2);
    document.clips.append(clip);
    rig.load(document);
    rig.ui.select({clip.id}, clip.id);
    EXPECT_EQ(rig.run(c.command), c.used);
    EXPECT_NEAR(rig.state().clips.at(0).timelineStart, c.expected, 1e-9);
    EXPECT_EQ(rig.store.undoStack().size(), c.used ? 1 : 0);
  }
}

TEST(EditorCommandsTest, MarkerStepsSkipMarkersWithinAHundredthOfASecond) {
  struct Case {
    const char* name;
    C command;
    double playhead;
    std::optional<QString> seek;  // none: declined
  };
  const Case cases[] = {
      {"previous skips 2.995", C::prevMarker, 3, "seek 1.0000"},
      {"next skips 3.005", C::nextMarker, 3, "seek 5.0000"},
      {"next from just before a marker", C::nextMarker, 4.98, "seek 5.0000"},
      {"nothing after", C::nextMarker, 5, std::nullopt},
      {"nothing before", C::prevMarker, 1.005, std::nullopt},
  };
  ProjectState document;
  for (double t : {5.0, 2.995, 1.0, 3.005})
    document.markers.append(Marker{QUuid::createUuid(), t, {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.load(document);
    rig.transport.time = c.playhead;
    EXPECT_EQ(rig.run(c.command), c.seek.has_value());
    EXPECT_EQ(rig.transport.calls, c.seek ? QStringList{*c.seek} : QStringList{});
  }
}

// At 24 fps a marker dragged to 4.0205 s is reached on the frame at 4.0 s;
// from there the next press goes on to the marker after it.
TEST(EditorCommandsTest, MarkerStepsGoOnFromAMarkerBetweenFrames) {
  ProjectState document;
  document.frameRate = 24;
  for (double t : {4.0205, 6.0}) document.markers.append(Marker{QUuid::createUuid(), t, {}});
  CommandRig rig;
  rig.load(document);
  rig.transport.time = 2;
  EXPECT_TRUE(rig.run(C::nextMarker));
  rig.transport.time = 4;  // where the seek to the first marker landed
  EXPECT_TRUE(rig.run(C::nextMarker));
  rig.transport.time = 6;
  EXPECT_TRUE(rig.run(C::prevMarker));
  rig.transport.time = 4;
  EXPECT_FALSE(rig.run(C::prevMarker));
  EXPECT_EQ(rig.transport.calls, (QStringList{"seek 4.0000", "seek 6.0000", "seek 4.0000"}));
}

TEST(EditorCommandsTest, EscapeLeavesFullScreenThenClosesTheLibraryThenStopsTheAgentThenDeselects) {
  CommandRig rig;
  ProjectState document;
  const VideoClip clip = video(0, 3);
  document.clips.append(clip);
  rig.load(document);
  rig.ui.select({clip.id}, clip.id);
  rig.ui.setTool(EditorUIState::Tool::razor);
  rig.ui.setIsPreviewExpanded(true);
  rig.ui.setIsLibraryOpen(true);
  rig.agent.running = true;

  EXPECT_TRUE(rig.run(C::escape));
  EXPECT_FALSE(rig.ui.isPreviewExpanded());
  EXPECT_TRUE(rig.ui.isLibraryOpen());
  EXPECT_EQ(rig.agent.stops, 0);
  EXPECT_EQ(rig.ui.selectedIDs().size(), 1);

  // The library next, before the agent.
  EXPECT_TRUE(rig.run(C::escape));
  EXPECT_FALSE(rig.ui.isLibraryOpen());
  EXPECT_EQ(rig.agent.stops, 0);

  EXPECT_TRUE(rig.run(C::escape));
  EXPECT_EQ(rig.agent.stops, 1);
  EXPECT_EQ(rig.ui.selectedIDs().size(), 1);
  EXPECT_EQ(rig.ui.tool(), EditorUIState::Tool::razor);

  EXPECT_TRUE(rig.run(C::escape));
  EXPECT_TRUE(rig.ui.selectedIDs().isEmpty());
  EXPECT_FALSE(rig.ui.primaryClipID());
  EXPECT_EQ(rig.ui.tool(), EditorUIState::Tool::select);
}

TEST(EditorCommandsTest, ZoomKeysKeepAVisiblePlayheadInPlace) {
  struct Case {
    const char* name;
    C command;
    double playhead;
    qreal expectedPps, expectedHScroll;
  };
  // 24 points a second, 400 points wide, scrolled 100 points in.
  const Case cases[] = {
      {"playhead on screen stays at x 140", C::zoomIn, 10, 31.2, 31.2 * 10 - 140},
      {"zoom out about the playhead", C::zoomOut, 10, 24 / 1.3, 24 / 1.3 * 10 - 140},
      {"playhead off screen: the view's centre", C::zoomIn, 100, 31.2, 300 / 24.0 * 31.2 - 200},
      {"playhead before the view: the centre", C::zoomIn, 1, 31.2, 300 / 24.0 * 31.2 - 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    TimelineViewport& vp = rig.ui.viewport();
    vp.viewportSize = QSizeF(400, 100);
    vp.contentSize = QSizeF(100000, 100);
    vp.setHScroll(100);
    rig.transport.time = c.playhead;
    EXPECT_TRUE(rig.run(c.command));
    EXPECT_NEAR(rig.ui.pixelsPerSecond(), c.expectedPps, 1e-9);
    EXPECT_NEAR(vp.hScroll(), c.expectedHScroll, 1e-6);
  }
}

TEST(EditorCommandsTest, LaneHeightKeysStepByFifteenPercentWithinLimits) {
  CommandRig rig;
  EXPECT_TRUE(rig.run(C::laneHeightUp));
  EXPECT_NEAR(rig.ui.trackScale(), 1.15, 1e-12);
  for (int i = 0; i < 20; ++i) rig.run(C::laneHeightUp);
  EXPECT_EQ(rig.ui.trackScale(), EditorUIState::kMaxTrackScale);
  for (int i = 0; i < 40; ++i) rig.run(C::laneHeightDown);
  EXPECT_EQ(rig.ui.trackScale(), EditorUIState::kMinTrackScale);
}

TEST(EditorCommandsTest, ExtendEditTargetsThePrimaryElseASelectedVideoClip) {
  ProjectState document;
  const VideoClip clip = video(0, 4);
  const AudioClip music = sound(0, 4, 1);
  document.clips.append(clip);
  document.audio.append(music);

  {
    SCOPED_TRACE("only a sound selected, no primary: declined");
    CommandRig rig;
    rig.load(document);
    rig.ui.select({music.id}, std::nullopt);
    rig.transport.time = 5;
    EXPECT_FALSE(rig.run(C::extendEdit));
    EXPECT_TRUE(rig.store.undoStack().isEmpty());
  }
  {
    SCOPED_TRACE("a selected video clip without a primary");
    CommandRig rig;
    rig.load(document);
    rig.ui.select({music.id, clip.id}, std::nullopt);
    rig.transport.time = 5;
    EXPECT_TRUE(rig.run(C::extendEdit));
    EXPECT_NEAR(rig.state().clips.at(0).timelineEnd(), 5, 1e-9);
  }
}

TEST(EditorCommandsTest, SelectAllKeepsOrSetsAPrimaryItem) {
  ProjectState document;
  const VideoClip a = video(0, 2);
  const AudioClip b = sound(0, 2);
  const MotionClip m = motion(0, 2);
  document.clips.append(a);
  document.audio.append(b);
  document.motions.append(m);
  const QSet<QUuid> all = {a.id, b.id, m.id};

  CommandRig rig;
  rig.load(document);
  EXPECT_TRUE(rig.run(C::selectAll));
  EXPECT_EQ(rig.ui.selectedIDs(), all);
  ASSERT_TRUE(rig.ui.primaryClipID());
  EXPECT_TRUE(all.contains(*rig.ui.primaryClipID()));

  rig.ui.select({b.id}, b.id);
  EXPECT_TRUE(rig.run(C::selectAll));
  EXPECT_EQ(rig.ui.selectedIDs(), all);
  EXPECT_EQ(rig.ui.primaryClipID(), b.id);
}

TEST(EditorCommandsTest, AddTextPutsATitleAtThePlayheadAndSelectsIt) {
  struct Case {
    const char* name;
    qint64 videoTracks;
    qint64 expectedTrack, expectedTracks;
  };
  const Case cases[] = {
      {"one video track: a new track 1", 1, 1, 2},
      {"two tracks: the top one", 2, 1, 2},
      {"ten tracks: track 7", 10, 7, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    document.videoTrackCount = c.videoTracks;
    rig.load(document);
    rig.ui.setIsInspectorDismissed(true);
    rig.transport.time = 3;
    EXPECT_TRUE(rig.run(C::addText));
    ASSERT_EQ(rig.state().motions.size(), 1);
    const MotionClip& title = rig.state().motions.at(0);
    EXPECT_EQ(title.name, "Title");
    EXPECT_EQ(title.timelineStart, 3);
    EXPECT_EQ(title.track, c.expectedTrack);
    EXPECT_EQ(rig.state().videoTrackCount, c.expectedTracks);
    EXPECT_EQ(rig.ui.selectedIDs(), QSet<QUuid>{title.id});
    EXPECT_EQ(rig.ui.primaryClipID(), title.id);
    EXPECT_FALSE(rig.ui.isInspectorDismissed());
    EXPECT_EQ(rig.store.undoStack().size(), 1);  // the track and the title together
  }
}

// A frame step moves one frame of the project's own grid, from the frame
// the playhead stands nearest; a 1/30 s step would stand still at 10 fps
// (a third of a frame) and jump two frames at 60.
TEST(EditorCommandsTest, FrameStepsGoOneFrameOfTheProjectsGrid) {
  struct Case {
    const char* name;
    double rate;
    C command;
    double playhead;
    QString seek;
  };
  const Case cases[] = {
      {"24 fps forward from frame 50", 24, C::stepForward, 50 / 24.0, "seek 2.1250"},
      {"25 fps back from frame 52", 25, C::stepBack, 52 / 25.0, "seek 2.0400"},
      {"29.97 fps forward from frame 62", 29.97, C::stepForward, 62 / 29.97, "seek 2.1021"},
      {"30 fps forward", 30, C::stepForward, 2, "seek 2.0333"},
      {"10 fps forward", 10, C::stepForward, 2, "seek 2.1000"},
      {"60 fps forward", 60, C::stepForward, 2, "seek 2.0167"},
      {"24 fps forward from between frames: the frame after the nearest", 24, C::stepForward,
       8.5825, "seek 8.6250"},
      {"24 fps, a second on from between frames lands on a frame", 24, C::stepForwardLong, 8.5825,
       "seek 9.5833"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    document.clips.append(video(0, 20));
    document.frameRate = c.rate;
    rig.load(document);
    rig.transport.time = c.playhead;
    EXPECT_TRUE(rig.run(c.command));
    EXPECT_EQ(rig.transport.calls, (QStringList{"pause", c.seek}));
  }
}

// Pressed while the clock runs between frames, the edits at the playhead
// still cut and place on the frame nearest it.
TEST(EditorCommandsTest, EditsAtAPlayheadBetweenFramesLandOnTheNearestFrame) {
  for (double rate : {24.0, 25.0, 29.97, 30.0}) {
    SCOPED_TRACE(rate);
    const FrameGrid grid = FrameGrid::of(rate);
    const double frame = grid.seconds(grid.nearestFrame(8.5825));
    CommandRig rig;
    ProjectState document;
    document.clips.append(video(8, 4));
    document.frameRate = rate;
    rig.load(document);
    rig.transport.time = 8.5825;

    EXPECT_TRUE(rig.run(C::splitAtPlayhead));
    ASSERT_EQ(rig.state().clips.size(), 2);
    EXPECT_EQ(rig.state().clips.at(1).timelineStart, frame);
    EXPECT_DOUBLE_EQ(rig.state().clips.at(0).sourceDuration, frame - 8);
    EXPECT_TRUE(rig.run(C::addText));
    ASSERT_EQ(rig.state().motions.size(), 1);
    EXPECT_EQ(rig.state().motions.at(0).timelineStart, frame);
    rig.ui.deselectAll();
    EXPECT_TRUE(rig.run(C::muteOrMarker));
    ASSERT_EQ(rig.state().markers.size(), 1);
    EXPECT_EQ(rig.state().markers.at(0).time, frame);
    EXPECT_TRUE(rig.run(C::markIn));
    EXPECT_EQ(rig.state().inPoint, frame);
  }
}

TEST(EditorCommandsTest, NewTitleWithEveryUpperTrackLockedInsertsNothingAndSaysWhy) {
  CommandRig rig;
  ProjectState document;
  document.videoTrackCount = 8;
  document.lockedVideoTracks = {1, 2, 3, 4, 5, 6, 7};
  rig.load(document);
  EXPECT_TRUE(rig.run(C::addText));
  EXPECT_TRUE(rig.state().motions.isEmpty());
  EXPECT_TRUE(rig.store.undoStack().isEmpty());
  EXPECT_EQ(rig.ui.importNotice(), TextCreate::noFreeTrackMessage());
}

TEST(EditorCommandsTest, RippleTrimsCutTheClipUnderThePlayheadAndCloseUp) {
  struct Case {
    const char* name;
    C command;
    bool lockTrack;
    bool used;
    double firstLength, secondStart;
  };
  const Case cases[] = {
      {"head to the playhead", C::rippleTrimHead, false, true, 6, 6},
      {"tail to the playhead", C::rippleTrimTail, false, true, 4, 4},
      {"locked track: head declined", C::rippleTrimHead, true, false, 10, 10},
      {"locked track: tail declined", C::rippleTrimTail, true, false, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    document.clips.append(video(0, 10));
    document.clips.append(video(10, 5));
    if (c.lockTrack) document.lockedVideoTracks.insert(0);
    rig.load(document);
    rig.transport.time = 4;
    EXPECT_EQ(rig.run(c.command), c.used);
    const VideoClip& first = rig.state().clips.at(0);
    EXPECT_NEAR(first.timelineEnd() - first.timelineStart, c.firstLength, 1e-9);
    EXPECT_EQ(first.timelineStart, 0);
    EXPECT_NEAR(rig.state().clips.at(1).timelineStart, c.secondStart, 1e-9);
    EXPECT_EQ(rig.store.undoStack().size(), c.used ? 1 : 0);
    expectChecked(rig.state(), document);
  }
}

TEST(EditorCommandsTest, MagnetKeyClosesTheMainTracksGapsWhenTurnedOn) {
  CommandRig rig;
  ProjectState document;
  document.clips.append(video(0, 2));
  document.clips.append(video(5, 2));
  rig.load(document);

  EXPECT_TRUE(rig.run(C::toggleMagnet));
  EXPECT_TRUE(rig.ui.magnetEnabled());
  EXPECT_NEAR(rig.state().clips.at(1).timelineStart, 2, 1e-9);
  EXPECT_EQ(rig.store.undoStack().size(), 1);

  EXPECT_TRUE(rig.run(C::toggleMagnet));
  EXPECT_FALSE(rig.ui.magnetEnabled());
  EXPECT_EQ(rig.store.undoStack().size(), 1);  // turning it off edits nothing
}

// The commands' edits follow the editor state's magnet: a delete that leaves
// a gap on the main track keeps it with the magnet off and closes it with it on.
TEST(EditorCommandsTest, DeleteFollowsTheEditorsMagnet) {
  for (const bool magnet : {false, true}) {
    SCOPED_TRACE(magnet ? "magnet on" : "magnet off");
    CommandRig rig;
    ProjectState document;
    document.clips = {video(0, 2), video(2, 2), video(4, 2)};
    rig.load(document);
    rig.ui.setMagnetEnabled(magnet);
    rig.ui.select({document.clips[1].id}, document.clips[1].id);
    EXPECT_TRUE(rig.run(C::deleteLeaveGap));
    ASSERT_EQ(rig.state().clips.size(), 2);
    EXPECT_NEAR(rig.state().clips.at(1).timelineStart, magnet ? 2 : 4, 1e-9);
  }
}

TEST(EditorCommandsTest, CutLiftsTheSelectionAndPasteSelectsTheCopies) {
  CommandRig rig;
  ProjectState document;
  const VideoClip clip = video(1, 2);
  document.clips.append(clip);
  rig.load(document);
  rig.ui.select({clip.id}, clip.id);

  EXPECT_TRUE(rig.run(C::cut));
  EXPECT_TRUE(rig.state().clips.isEmpty());
  EXPECT_TRUE(rig.ui.selectedIDs().isEmpty());
  EXPECT_EQ(rig.ui.clipboard().videos.size(), 1);

  rig.transport.time = 4;
  EXPECT_TRUE(rig.run(C::paste));
  ASSERT_EQ(rig.state().clips.size(), 1);
  const VideoClip& pasted = rig.state().clips.at(0);
  EXPECT_NE(pasted.id, clip.id);
  EXPECT_NEAR(pasted.timelineStart, 4, 1e-9);
  EXPECT_EQ(rig.ui.selectedIDs(), QSet<QUuid>{pasted.id});
  EXPECT_EQ(rig.ui.primaryClipID(), pasted.id);
}

TEST(EditorCommandsTest, DeletesClearTheSelection) {
  struct Case {
    const char* name;
    C command;
    double laterStart;
  };
  const Case cases[] = {
      {"delete leaves the gap", C::deleteLeaveGap, 4},
      {"ripple delete closes it", C::rippleDelete, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    ProjectState document;
    const VideoClip gone = video(2, 2);
    document.clips.append(gone);
    document.clips.append(video(4, 2));
    rig.load(document);
    rig.ui.select({gone.id}, gone.id);
    EXPECT_TRUE(rig.run(c.command));
    ASSERT_EQ(rig.state().clips.size(), 1);
    EXPECT_NEAR(rig.state().clips.at(0).timelineStart, c.laterStart, 1e-9);
    EXPECT_TRUE(rig.ui.selectedIDs().isEmpty());
  }
}

}  // namespace
