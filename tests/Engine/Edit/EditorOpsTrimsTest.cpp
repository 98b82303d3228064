// Trims of clips, sounds and motion clips, and rolls of cuts.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

using namespace EditFixtures;
using EditorOps::TrimEdge;

TEST(EditorOpsTrims, VideoTrimIsCutBackByNeighboursSourceAndMinimum) {
  struct Case {
    const char* name;
    TrimEdge edge;
    double delta;
    std::optional<double> sourceLength;
    double nextStart;  // start of the next clip on the track
    double speed;
    double want;
  };
  // The trimmed clip: starts at 4, 2 s long on the timeline, source from 10.
  const Case cases[] = {
      {"lengthen into a butted neighbour", TrimEdge::trailing, 1, {}, 6, 1, 0},
      {"lengthen into a 2 s gap", TrimEdge::trailing, 5, {}, 8, 1, 2},
      {"lengthen past the source", TrimEdge::trailing, 5, 13, 20, 1, 1},
      {"shorten to the minimum", TrimEdge::trailing, -5, {}, 20, 1, -1.9},
      {"speed 2 by one timeline second", TrimEdge::trailing, -1, {}, 20, 2, -1},
      {"in point left stops at the previous clip", TrimEdge::leading, -5, {}, 20, 1, -1},
      {"in point right keeps 0.1 s", TrimEdge::leading, 5, {}, 20, 1, 1.9},
      {"speed 2 in point right", TrimEdge::leading, 0.5, {}, 20, 2, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(1, 2), video(4, 2, 0, c.speed), video(c.nextStart, 1)};
    const VideoClip before = s.clips[1];
    const double moved = checkedStep(
        s, [&] { return EditorOps::applyTrim(before.id, c.edge, c.delta, c.sourceLength, s); });
    EXPECT_NEAR(moved, c.want, 1e-9);
    const VideoClip& after = s.clips[1];
    EXPECT_GE(after.sourceDuration, 0.1 - 1e-12);
    EXPECT_NEAR(after.sourceDuration - before.sourceDuration,
                c.edge == TrimEdge::trailing ? moved * c.speed : -moved * c.speed, 1e-9);
    if (c.edge == TrimEdge::leading) {
      EXPECT_NEAR(after.timelineStart, 4 + moved, 1e-9);
    }
  }
}

TEST(EditorOpsTrims, InPointStopsAtSourceStartAndTimeZero) {
  ProjectState s;
  s.clips = {video(3, 2, 0, 1, 1)};  // 1 s of source before the in point
  EXPECT_DOUBLE_EQ(
      checkedStep(
          s, [&] { return EditorOps::applyTrim(s.clips[0].id, TrimEdge::leading, -5, {}, s); }),
      -1);
  EXPECT_DOUBLE_EQ(s.clips[0].sourceStart, 0);
  s.clips = {video(0.5, 2, 0, 1, 4)};
  EXPECT_DOUBLE_EQ(
      checkedStep(
          s, [&] { return EditorOps::applyTrim(s.clips[0].id, TrimEdge::leading, -5, {}, s); }),
      -0.5);
  EXPECT_DOUBLE_EQ(s.clips[0].timelineStart, 0);
  EXPECT_DOUBLE_EQ(
      checkedStep(
          s,
          [&] { return EditorOps::applyTrim(QUuid::createUuid(), TrimEdge::leading, 1, {}, s); }),
      0);
}

TEST(EditorOpsTrims, LinkedSoundFollowsOnlyWhenItSharesTheFileAndTrackIsFree) {
  struct Case {
    const char* name;
    bool otherFile;
    bool lockSound;
    bool follows;
  };
  const Case cases[] = {
      {"same file", false, false, true},
      {"other file", true, false, false},
      {"locked sound track", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip v = video(2, 4);
    AudioClip a = sound(2, 4, 1);
    linkPair(v, a);
    if (c.otherFile) a.sourceURL = media(QStringLiteral("b"));
    if (c.lockSound) s.lockedAudioTracks = {1};
    s.clips = {v};
    s.audio = {a};
    // A sound that does not follow stays where the picture started.
    const Findings stays = c.follows ? Findings{} : Findings{TimelineLintKeys::desyncedLink};
    checkedStep(
        s, [&] { return EditorOps::applyTrim(v.id, TrimEdge::leading, 1, {}, s); }, stays);
    checkedStep(
        s, [&] { return EditorOps::applyTrim(v.id, TrimEdge::trailing, -1, {}, s); }, stays);
    const AudioClip& after = s.audio[0];
    EXPECT_DOUBLE_EQ(after.timelineStart, c.follows ? 3 : 2);
    EXPECT_DOUBLE_EQ(after.sourceDuration, c.follows ? 2 : 4);
    EXPECT_DOUBLE_EQ(after.sourceStart, c.follows ? 11 : 10);
  }
}

TEST(EditorOpsTrims, AudioTrimLimits) {
  ProjectState s;
  s.audio = {sound(0, 2, 0, 0.5), sound(3, 2, 0, 0.5), sound(6, 1)};
  const QUuid id = s.audio[1].id;
  EXPECT_DOUBLE_EQ(
      checkedStep(s, [&] { return EditorOps::applyAudioTrim(id, TrimEdge::leading, -2, {}, s); }),
      -0.5);  // source start
  // Now 2.5–5 s with source from 0; the next sound starts at 6.
  EXPECT_NEAR(
      checkedStep(s, [&] { return EditorOps::applyAudioTrim(id, TrimEdge::trailing, 5, {}, s); }),
      1, 1e-9);
  EXPECT_NEAR(
      checkedStep(s, [&] { return EditorOps::applyAudioTrim(id, TrimEdge::trailing, -5, {}, s); }),
      -3.4, 1e-9);
  EXPECT_DOUBLE_EQ(s.audio[1].sourceDuration, 0.1);
  EXPECT_NEAR(
      checkedStep(s, [&] { return EditorOps::applyAudioTrim(id, TrimEdge::trailing, 5, 1.7, s); }),
      1.6,
      1e-9);  // media length
}

TEST(EditorOpsTrims, MotionResizeStaysWithinHalfASecondAndAMinute) {
  struct Case {
    const char* name;
    TrimEdge edge;
    double duration;
    double delta;
    double neighbourAt;
    double want;
  };
  // The motion clip starts at 10; the neighbour on its track starts at `neighbourAt`.
  const Case cases[] = {
      {"tail shortened to 0.5", TrimEdge::trailing, 2, -5, 100, -1.5},
      {"tail lengthened to 60", TrimEdge::trailing, 2, 100, 100, 58},
      {"tail stops at the neighbour", TrimEdge::trailing, 2, 5, 13, 1},
      {"neighbour 0.3 s after the start", TrimEdge::trailing, 0.2, 1, 10.3, 0},
      {"head of exactly 0.5 s", TrimEdge::leading, 0.5, 0.1, 100, 0},
      {"head cut keeps 0.5", TrimEdge::leading, 2, 5, 100, 1.5},
      {"head extended to time 0", TrimEdge::leading, 2, -20, 100, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.motions = {motion(10, c.duration, 1), motion(c.neighbourAt, 1, 1)};
    const ProjectState before = s;
    const double moved = checkedStep(
        s, [&] { return EditorOps::applyMotionResize(s.motions[0].id, c.edge, c.delta, s); });
    EXPECT_NEAR(moved, c.want, 1e-9);
    const MotionClip& m = s.motions[0];
    if (moved == 0) {
      EXPECT_TRUE(sameDocument(s, before));
      continue;
    }
    EXPECT_GE(m.spec.durationSeconds, 0.5 - 1e-12);
    EXPECT_LE(m.spec.durationSeconds, 60 + 1e-12);
  }
}

TEST(EditorOpsTrims, MotionHeadResizeKeepsContentInPlace) {
  ProjectState s;
  MotionClip m = motion(10, 2, 1);
  MotionLayer layer;
  MotionAnimation ramp;
  ramp.startSec = 1;
  ramp.endSec = 1.5;
  layer.animations = {ramp};
  m.spec.layers = {layer};
  s.motions = {m};
  ASSERT_DOUBLE_EQ(
      checkedStep(s, [&] { return EditorOps::applyMotionResize(m.id, TrimEdge::leading, 0.5, s); }),
      0.5);
  EXPECT_DOUBLE_EQ(s.motions[0].timelineStart, 10.5);
  EXPECT_DOUBLE_EQ(s.motions[0].spec.durationSeconds, 1.5);
  EXPECT_DOUBLE_EQ(s.motions[0].spec.layers[0].animations[0].startSec, 0.5);  // still at 11 s

  checkedStep(s,
              [&] { return EditorOps::trimMotionHead(m.id, 11.9, s); });  // keeps at least 0.25 s
  EXPECT_DOUBLE_EQ(s.motions[0].timelineStart, 11.9);
  EXPECT_DOUBLE_EQ(s.motions[0].spec.durationSeconds, 0.25);
}

TEST(EditorOpsTrims, RollIsAllOrNothing) {
  struct Case {
    const char* name;
    double delta;
    double outLimit;
    bool rolled;
  };
  // Outgoing 0–2 s (source 10–12), incoming 2–3 s (source 10–11).
  const Case cases[] = {
      {"0.0005 s is too small", 0.0005, 100, false},
      {"later by 0.5", 0.5, 100, true},
      {"would leave the incoming 0.1 s", 0.9, 100, false},
      {"past the outgoing media", 0.5, 12.2, false},
      {"earlier by 1", -1, 100, true},
      {"incoming source would start before 0", -11, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip out = video(0, 2), in = video(2, 1);
    out.sourceURL = media(QStringLiteral("out"));
    AudioClip inSound = sound(2, 0.05, 1);  // too short to follow a later cut
    linkPair(in, inSound);
    s.clips = {out, in};
    s.audio = {inSound};
    const ProjectState before = s;
    const QHash<QUrl, double> limits{{out.sourceURL, c.outLimit}};
    // The incoming sound is too short to follow a later cut and stays behind.
    const Findings stays = c.delta > 0 ? Findings{TimelineLintKeys::desyncedLink} : Findings{};
    EXPECT_EQ(checkedStep(
                  s, [&] { return EditorOps::rollCut(out.id, c.delta, s, limits); }, stays),
              c.rolled);
    if (!c.rolled) {
      EXPECT_TRUE(sameDocument(s, before));
      continue;
    }
    EXPECT_NEAR(s.clips[0].timelineEnd(), 2 + c.delta, 1e-9);
    EXPECT_NEAR(s.clips[1].timelineStart, 2 + c.delta, 1e-9);
    EXPECT_NEAR(s.clips[1].timelineEnd(), 3, 1e-9);
    EXPECT_NEAR(s.audio[0].timelineStart, c.delta > 0 ? 2 : 2 + c.delta, 1e-9);
  }
}
