// Drops in overwrite and insert mode, and the range workers behind them.

#include "EditFixtures.h"
#include "Engine/Edit/EditorOpsInternal.h"

using namespace EditFixtures;
using EditorOps::DropMode;

namespace {

// Timeline starts of the video clips on `track`, in time order.
QList<double> startsOn(const ProjectState& s, qint64 track) {
  QList<double> starts;
  for (const VideoClip& c : s.clips) {
    if (c.track == track) starts.append(c.timelineStart);
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

}  // namespace

TEST(EditorOpsDrop, InsertOnOneTrackReordersAndPushes) {
  struct Case {
    const char* name;
    int moved;
    double delta;
    QList<double> wantABC;
  };
  // A 0–2, B 2–4, C 4–6 on track 0, magnet off.
  const Case cases[] = {
      {"C dropped at 2 gives A, C, B", 2, -2, {0, 4, 2}},
      {"A dropped at 4 gives a gap, B, A, C", 0, 4, {4, 2, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 2), video(2, 2), video(4, 2)};
    ASSERT_TRUE(checkedStep(s, [&] {
      return EditorOps::applyDrop({s.clips[c.moved].id}, c.delta, 0, 0, DropMode::insert, s);
    }));
    ASSERT_EQ(s.clips.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.clips[i].timelineStart, c.wantABC[i], 1e-9) << i;
  }
}

TEST(EditorOpsDrop, InsertTooNearAClipStartPushesItWhole) {
  ProjectState s;
  s.clips = {video(0, 4, 1), video(6, 2, 1), video(10, 1, 0)};
  const VideoClip dropped = s.clips[2];
  // Lands at 0.02 on track 1 for 1 s: the clip at 0 cannot be split there.
  ASSERT_TRUE(checkedStep(
      s, [&] { return EditorOps::applyDrop({dropped.id}, -9.98, 1, 0, DropMode::insert, s); }));
  EXPECT_EQ(s.clips.size(), 3);
  EXPECT_NEAR(s.clips[0].timelineStart, 1.02, 1e-9);  // t + d
  EXPECT_NEAR(s.clips[1].timelineStart, 7.02, 1e-9);  // later items by d + 0.02
  EXPECT_NEAR(s.clips[2].timelineStart, 0.02, 1e-9);
  EXPECT_EQ(s.clips[2].track, 1);
}

TEST(EditorOpsDrop, OverwriteInsideAClipLeavesAHoleOfTheLandingsLength) {
  ProjectState s;
  VideoClip under = video(0, 10, 0);
  AudioClip underSound = sound(0, 10, 0);
  linkPair(under, underSound);
  const VideoClip dropped = video(20, 1.5, 1);
  s.clips = {under, dropped};
  s.audio = {underSound};
  ASSERT_TRUE(checkedStep(
      s, [&] { return EditorOps::applyDrop({dropped.id}, -16, -1, 0, DropMode::overwrite, s); }));
  ASSERT_EQ(s.clips.size(), 3);
  const VideoClip& left = *findClip(s, under.id);
  const VideoClip* right = nullptr;
  for (const VideoClip& c : s.clips) {
    if (c.id != under.id && c.id != dropped.id) right = &c;
  }
  ASSERT_NE(right, nullptr);
  EXPECT_NEAR(left.timelineEnd(), 4, 1e-9);
  EXPECT_NEAR(right->timelineStart, 5.5, 1e-9);
  EXPECT_NEAR(right->timelineStart - left.timelineEnd(), 1.5, 1e-9);
  EXPECT_NEAR(right->sourceStart, 10 + 5.5, 1e-9);
  // The sound was cut with the picture and its right part trimmed alike.
  ASSERT_EQ(s.audio.size(), 2);
  EXPECT_NEAR(s.audio[0].timelineEnd(), 4, 1e-9);
  EXPECT_NEAR(s.audio[1].timelineStart, 5.5, 1e-9);
  EXPECT_EQ(s.audio[1].linkID, right->linkID);
}

TEST(EditorOpsDrop, OverwriteRemovesCoveredItemsAndTheirLinks) {
  ProjectState s;
  VideoClip covered = video(2, 1, 0);
  AudioClip coveredSound = sound(2, 1, 1);
  linkPair(covered, coveredSound);
  AudioClip otherSound = sound(2, 1, 0);
  otherSound.linkID = covered.linkID;  // a second member of the group
  const MotionClip title = motion(2.2, 0.9, 0);
  const VideoClip dropped = video(10, 1.2, 0);
  s.clips = {covered, dropped};
  s.audio = {coveredSound, otherSound};
  s.motions = {title};
  ASSERT_TRUE(checkedStep(
      s, [&] { return EditorOps::applyDrop({dropped.id}, -8.05, 0, 0, DropMode::overwrite, s); }));
  ASSERT_EQ(s.clips.size(), 1);
  EXPECT_EQ(s.clips[0].id, dropped.id);
  EXPECT_TRUE(s.audio.isEmpty());
  EXPECT_TRUE(s.motions.isEmpty());  // within 0.25 s on both sides
}

TEST(EditorOpsDrop, OverwriteTrimsTheEdgesThatStickOut) {
  ProjectState s;
  const VideoClip before = video(0, 3, 0), after = video(5, 3, 0);
  const MotionClip headTitle = motion(3, 3, 1);
  const VideoClip dropped = video(20, 4, 1);  // lands on 2–6, tracks 0 and then 1
  s.clips = {before, after, dropped};
  s.motions = {headTitle};
  ASSERT_TRUE(checkedStep(
      s, [&] { return EditorOps::applyDrop({dropped.id}, -18, -1, 0, DropMode::overwrite, s); }));
  EXPECT_NEAR(findClip(s, before.id)->timelineEnd(), 2, 1e-9);
  EXPECT_NEAR(findClip(s, after.id)->timelineStart, 6, 1e-9);
  EXPECT_NEAR(findClip(s, after.id)->sourceStart, 11, 1e-9);
  EXPECT_DOUBLE_EQ(findMotion(s, headTitle.id)->timelineStart, 3);  // other track
}

TEST(EditorOpsDrop, AudioOverwriteCutsAHoleWithAnUnlinkedRightPiece) {
  ProjectState s;
  VideoClip picture = video(0, 10, 1);
  AudioClip under = sound(0, 10, 0);
  linkPair(picture, under);
  const AudioClip dropped = sound(20, 2, 1);
  s.clips = {picture};
  s.audio = {under, dropped};
  ASSERT_TRUE(checkedStep(
      s, [&] { return EditorOps::applyDrop({dropped.id}, -17, 0, -1, DropMode::overwrite, s); }));
  ASSERT_EQ(s.audio.size(), 3);
  EXPECT_NEAR(s.audio[0].timelineEnd(), 3, 1e-9);
  EXPECT_EQ(s.audio[0].linkID, picture.linkID);
  EXPECT_NEAR(s.audio[1].timelineStart, 5, 1e-9);
  EXPECT_NEAR(s.audio[1].sourceStart, 15, 1e-9);
  EXPECT_FALSE(s.audio[1].linkID.has_value());
  EXPECT_NE(s.audio[1].id, under.id);
}

TEST(EditorOpsDrop, GroupsAreClampedToTracksAndLocks) {
  struct Case {
    const char* name;
    qint64 videoTrack;
    int vDelta;
    int aDelta;
    QSet<qint64> lockedVideo;
    qint64 wantVideoTrack;
    qint64 wantAudioTrack;
    qint64 wantVideoCount;
    qint64 wantAudioCount;
  };
  const Case cases[] = {
      {"past track 7", 6, 5, 0, {}, 7, 1, 8, 2},
      {"below track 0", 1, -4, -4, {}, 0, 0, 2, 2},
      {"sound opens one lane", 0, 0, 5, {}, 0, 2, 2, 3},
      {"onto a locked track: time only", 0, 2, 0, {2}, 0, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip v = video(2, 1, c.videoTrack);
    AudioClip a = sound(2, 1, 1);
    linkPair(v, a);
    s.clips = {v};
    s.audio = {a};
    s.videoTrackCount = std::max<qint64>(2, c.videoTrack + 1);
    s.lockedVideoTracks = c.lockedVideo;
    ASSERT_TRUE(checkedStep(s, [&] {
      return EditorOps::applyDrop({v.id, a.id}, 1, c.vDelta, c.aDelta, DropMode::overwrite, s);
    }));
    EXPECT_EQ(s.clips[0].track, c.wantVideoTrack);
    EXPECT_EQ(s.audio[0].track, c.wantAudioTrack);
    EXPECT_DOUBLE_EQ(s.clips[0].timelineStart, 3);
    EXPECT_EQ(s.videoTrackCount, c.wantVideoCount);
    EXPECT_EQ(s.audioTrackCount, c.wantAudioCount);
  }
}

TEST(EditorOpsDrop, LockedOrUnknownGroups) {
  ProjectState s;
  s.clips = {video(0, 2, 1)};
  s.lockedVideoTracks = {1};
  s.videoTrackCount = 4;
  const ProjectState before = s;
  EXPECT_FALSE(checkedStep(
      s, [&] { return EditorOps::applyDrop({s.clips[0].id}, 3, 0, 0, DropMode::overwrite, s); }));
  EXPECT_TRUE(sameDocument(s, before));
  // Ids that name nothing: true, nothing moves, but the empty top tracks go.
  EXPECT_TRUE(checkedStep(s, [&] {
    return EditorOps::applyDrop({QUuid::createUuid()}, 3, 0, 0, DropMode::insert, s);
  }));
  EXPECT_EQ(s.videoTrackCount, 2);
  EXPECT_EQ(startsOn(s, 1), QList<double>{0});
}

TEST(EditorOpsDrop, InsertWorkerLeavesZeroLengthsAndLockedItemsAlone) {
  ProjectState s;
  s.clips = {video(0, 4, 0), video(0, 4, 1)};
  s.audio = {sound(0, 4, 0)};
  s.lockedVideoTracks = {1};
  const ProjectState before = s;
  checkedStep(s, [&] { return EditorOps::insertSplitAndRipple(2, 0, {}, s); });
  checkedStep(s, [&] { return EditorOps::insertSplitAndRipple(2, -1, {}, s); });
  EXPECT_TRUE(sameDocument(s, before));

  checkedStep(s, [&] { return EditorOps::insertSplitAndRipple(2, 3, {}, s); });
  EXPECT_EQ(startsOn(s, 0), (QList<double>{0, 5}));
  EXPECT_EQ(startsOn(s, 1), QList<double>{0});  // locked: neither split nor pushed
  ASSERT_EQ(s.audio.size(), 2);
  EXPECT_DOUBLE_EQ(s.audio[1].timelineStart, 5);
}

TEST(EditorOpsDrop, MagneticTrackIsPackedAfterADrop) {
  ProjectState s;
  s.clips = {video(0, 2), video(2, 2), video(4, 2)};
  ASSERT_TRUE(checkedStep(s, [&] {
    return EditorOps::applyDrop({s.clips[1].id}, 0, 1, 0, DropMode::overwrite, s,
                                {.magnetic = true});
  }));
  EXPECT_EQ(startsOn(s, 0), (QList<double>{0, 2}));
  EXPECT_EQ(startsOn(s, 1), QList<double>{2});
}

// A 0–4 s motion clip under one cleared span: pieces shorter than 0.25 s go.
TEST(EditorOpsDrop, OverwriteOfAMotionClipCutsHoleHeadOrTail) {
  struct Case {
    const char* name;
    EditorOps::Span span;
    QList<std::pair<double, double>> want;  // (start, duration) in document order
  };
  const Case cases[] = {
      {"inside: a hole", {1, 2}, {{0, 1}, {2, 2}}},
      {"near the head: head cut", {0.1, 2}, {{2, 2}}},
      {"near the tail: tail cut", {3, 3.9}, {{0, 3}}},
      {"near both ends: removed", {0.1, 3.9}, {}},
      {"a span of 0.005 s or less is ignored", {1, 1.004}, {{0, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.motions = {motion(0, 4, 1)};
    checkedStep(s, [&] { return EditorOps::clearVideoRange({c.span}, 1, {}, s); });
    QList<std::pair<double, double>> got;
    for (const MotionClip& m : s.motions) got.append({m.timelineStart, m.spec.durationSeconds});
    ASSERT_EQ(got.size(), c.want.size());
    for (qsizetype k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].first, c.want[k].first, 1e-9);
      EXPECT_NEAR(got[k].second, c.want[k].second, 1e-9);
    }
  }
}
