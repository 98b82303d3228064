// Paste at the playhead and the duplicate drag.

#include "EditFixtures.h"

#include "Engine/Edit/EditorOpsMore.h"

#include <limits>

using namespace EditFixtures;
using EditorOps::DropMode;

TEST(EditPaste, LowestVideoLandsOnTheTargetTrackWithinRange) {
  struct Case {
    const char* name;
    QList<qint64> from;
    qint64 target;
    QList<qint64> want;
  };
  const Case cases[] = {
      {"2..5 onto 4", {2, 5, 3}, 4, {4, 7, 5}},
      {"3 and 4 onto 0", {3, 4}, 0, {0, 1}},
      {"held below 7", {2, 5}, 7, {4, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<VideoClip> copied;
    for (int i = 0; i < c.from.size(); ++i) copied.append(video(i * 2, 1, int(c.from[i])));
    ProjectState s;
    s.targetVideoTrack = c.target;
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const QList<QUuid> ids = EditorOps::pasteAll(copied, {}, {}, 20, DropMode::overwrite, store);
    ASSERT_EQ(ids.size(), c.want.size());
    qint64 top = 0;
    for (int i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(findClip(store.state(), ids[i])->track, c.want[i]);
      top = std::max(top, c.want[i]);
    }
    EXPECT_EQ(store.state().videoTrackCount, std::max<qint64>(2, top + 1));
  }
}

TEST(EditPaste, KeepsDistancesAndListsVideoThenSoundThenMotion) {
  ProjectState s;
  s.targetVideoTrack = 4;
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const MotionClip title = motion(13, 1, 2);
  const AudioClip music = sound(14, 2, 9);
  const QList<QUuid> ids = EditorOps::pasteAll({video(15, 1, 0), video(12, 1, 0)}, {music}, {title},
                                               3, DropMode::overwrite, store);
  ASSERT_EQ(ids.size(), 4);
  EXPECT_DOUBLE_EQ(findClip(store.state(), ids[0])->timelineStart, 3);
  EXPECT_DOUBLE_EQ(findClip(store.state(), ids[1])->timelineStart, 6);
  EXPECT_EQ(findClip(store.state(), ids[0])->track, 4);
  const AudioClip* pastedSound = findAudio(store.state(), ids[2]);
  ASSERT_TRUE(pastedSound);
  EXPECT_DOUBLE_EQ(pastedSound->timelineStart, 5);
  EXPECT_EQ(pastedSound->track, 7);  // own track, held within 0...7
  const MotionClip* pastedTitle = findMotion(store.state(), ids[3]);
  ASSERT_TRUE(pastedTitle);
  EXPECT_DOUBLE_EQ(pastedTitle->timelineStart, 4);
  EXPECT_EQ(pastedTitle->track, 2);  // motion clips take no part in the shift
  EXPECT_NE(pastedTitle->id, title.id);
}

TEST(EditPaste, CopiesFormLinkGroupsOfTheirOwn) {
  VideoClip picture = video(0, 2, 0);
  AudioClip voice = sound(0, 2, 0);
  linkPair(picture, voice);
  ProjectState s;
  s.clips = {picture};
  s.audio = {voice};
  ProjectStore store;
  store.load(s);
  // A picture pasted without its sound has a link of its own that no sound
  // carries.
  const CheckEveryStep checked(store, {TimelineLintKeys::orphanedLink});

  const QList<QUuid> first =
      EditorOps::pasteAll({picture}, {voice}, {}, 10, DropMode::overwrite, store);
  const QList<QUuid> second =
      EditorOps::pasteAll({picture}, {voice}, {}, 20, DropMode::overwrite, store);
  const QList<QUuid> alone = EditorOps::pasteAll({picture}, {}, {}, 30, DropMode::overwrite, store);
  const ProjectState& after = store.state();
  const auto pictureLink = [&](const QUuid& id) { return findClip(after, id)->linkID; };
  const auto soundLink = [&](const QUuid& id) { return findAudio(after, id)->linkID; };
  EXPECT_EQ(pictureLink(first[0]), soundLink(first[1]));
  EXPECT_EQ(pictureLink(second[0]), soundLink(second[1]));
  EXPECT_NE(pictureLink(first[0]), pictureLink(second[0]));
  ASSERT_TRUE(pictureLink(alone[0]));  // a picture pasted without its sound
  for (const AudioClip& a : after.audio) EXPECT_NE(a.linkID, pictureLink(alone[0]));
  const QSet<QUuid> links = {*picture.linkID, *pictureLink(first[0]), *pictureLink(second[0]),
                             *pictureLink(alone[0])};
  EXPECT_EQ(links.size(), 4);  // every paste has its own; the source pair keeps its own
  EXPECT_EQ(after.clips[0].linkID, picture.linkID);
  EXPECT_EQ(after.audio[0].linkID, picture.linkID);
}

TEST(EditPaste, MakesRoomByInsertOrOverwriteExceptOnLockedTracks) {
  struct Case {
    const char* name;
    DropMode mode;
    bool locked;
    QList<QPair<double, double>> track0;  // (start, end) of the document's own clips afterwards
  };
  // The document: one clip 0-5 on track 0 and one at 6-7 on track 1. The
  // clipboard: 0-1 and 3-4 on track 0 (span 4, lengths 2), pasted at 2.
  const Case cases[] = {
      {"insert splits and pushes by the whole span", DropMode::insert, false, {{0, 2}, {6, 9}}},
      {"overwrite cuts around the copies", DropMode::overwrite, false, {{0, 2}, {3, 5}}},
      {"overwrite leaves a locked track alone", DropMode::overwrite, true, {{0, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    const VideoClip under = video(0, 5, 0);
    s.clips = {under, video(6, 1, 1)};
    if (c.locked) s.lockedVideoTracks = {0};
    ProjectStore store;
    store.load(s);
    // Overwrite leaves a locked track alone: the copies lie over its clip.
    const CheckEveryStep checked(store,
                                 c.locked ? Findings{TimelineLintKeys::overlap} : Findings{});
    const History before(store);
    const QList<QUuid> ids =
        EditorOps::pasteAll({video(0, 1, 0), video(3, 1, 0)}, {}, {}, 2, c.mode, store);
    expectSteps(store, before);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_DOUBLE_EQ(findClip(store.state(), ids[0])->timelineStart, 2);
    EXPECT_DOUBLE_EQ(findClip(store.state(), ids[1])->timelineStart, 5);
    QList<QPair<double, double>> own;
    for (const VideoClip& v : store.state().clips)
      if (v.track == 0 && !ids.contains(v.id)) own.append({v.timelineStart, v.timelineEnd()});
    std::sort(own.begin(), own.end());
    EXPECT_EQ(own, c.track0);
    const double otherTrack = c.mode == DropMode::insert ? 10 : 6;
    EXPECT_DOUBLE_EQ(findClip(store.state(), s.clips[1].id)->timelineStart, otherTrack);
  }

  ProjectStore store;
  const History before(store);
  EXPECT_TRUE(EditorOps::pasteAll({}, {}, {}, 2, DropMode::insert, store).isEmpty());
  expectUntouched(store, before);
}

TEST(EditDuplicate, CopiesLandByTheOffsetsWithFreshLinks) {
  VideoClip picture = video(1, 2, 0);
  AudioClip voice = sound(1, 2, 0);
  linkPair(picture, voice);
  ProjectState s;
  s.clips = {picture};
  s.audio = {voice};

  {
    SCOPED_TRACE("zero offsets in overwrite replace the sources");
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    const QList<QUuid> ids =
        EditorOps::duplicateDrop({picture.id}, 0, 0, 0, DropMode::overwrite, store);
    expectSteps(store, before);
    ASSERT_EQ(ids.size(), 2);
    const ProjectState& after = store.state();
    ASSERT_EQ(after.clips.size(), 1);
    ASSERT_EQ(after.audio.size(), 1);
    EXPECT_TRUE(ids.contains(after.clips[0].id) && ids.contains(after.audio[0].id));
    EXPECT_DOUBLE_EQ(after.clips[0].timelineStart, 1);
    EXPECT_TRUE(after.clips[0].linkID);
    EXPECT_NE(after.clips[0].linkID, picture.linkID);
    EXPECT_EQ(after.clips[0].linkID, after.audio[0].linkID);
  }
  {
    SCOPED_TRACE("a later drop keeps the sources");
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const QList<QUuid> ids =
        EditorOps::duplicateDrop({voice.id}, 5, 1, 0, DropMode::overwrite, store);
    ASSERT_EQ(ids.size(), 2);
    ASSERT_EQ(store.state().clips.size(), 2);
    const VideoClip* copy = findClip(store.state(), ids[0]);
    ASSERT_TRUE(copy);
    EXPECT_DOUBLE_EQ(copy->timelineStart, 6);
    EXPECT_EQ(copy->track, 1);
    EXPECT_DOUBLE_EQ(findAudio(store.state(), ids[1])->timelineStart, 6);
    EXPECT_EQ(store.state().clips[0].linkID, picture.linkID);
  }
  {
    SCOPED_TRACE("only locked items");
    ProjectState locked = s;
    locked.lockedVideoTracks = {0};
    locked.lockedAudioTracks = {0};
    ProjectStore store;
    store.load(locked);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_TRUE(
        EditorOps::duplicateDrop({picture.id}, 5, 0, 0, DropMode::overwrite, store).isEmpty());
    expectUntouched(store, before);
  }
}

TEST(EditPaste, ATimeThatIsNotANumberIsRefused) {
  VideoClip picture = video(1, 2, 0);
  ProjectState s;
  s.clips = {picture};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double bad : {nan, inf}) {
    SCOPED_TRACE(bad);
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_TRUE(EditorOps::pasteAll({picture}, {}, {}, bad, DropMode::overwrite, store).isEmpty());
    EXPECT_TRUE(
        EditorOps::duplicateDrop({picture.id}, bad, 0, 0, DropMode::insert, store).isEmpty());
    expectUntouched(store, before);
    ProjectState moved = s;
    EXPECT_FALSE(applyDrop({picture.id}, bad, 0, 0, DropMode::overwrite, moved));
    EXPECT_TRUE(sameDocument(moved, s));
  }
}
