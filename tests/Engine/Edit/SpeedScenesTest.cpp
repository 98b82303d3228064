// Scene split, labels, mute, speed and separated sound.

#include "EditFixtures.h"

#include "Engine/Edit/EditorOpsMore.h"

#include <cmath>

using namespace EditFixtures;

namespace {

MotionLayer sceneGroup(double offset, double duration, const QString& name) {
  MotionLayer g;
  g.kind = MotionLayer::Kind::group;
  g.name = name;
  g.childTimeOffsetSec = offset;
  g.childDurationSec = duration;
  g.children = QList<MotionLayer>{MotionLayer{}};
  return g;
}

// A 4 s clip of three scenes (0-1, 1-2, 2-4) over a full-frame background.
MotionClip threeScenes(double start, int track) {
  MotionClip m = motion(start, 4, track);
  MotionLayer background;
  background.kind = MotionLayer::Kind::rect;
  m.spec.layers = {background, sceneGroup(0, 1, QStringLiteral("hook")),
                   sceneGroup(1, 1, QStringLiteral("claim")),
                   sceneGroup(2, 2, QStringLiteral("end"))};
  m.spec.controls = {MotionControl{}};
  m.label = ClipLabel::teal;
  return m;
}

}  // namespace

TEST(EditScenes, SplitGivesOneClipPerSceneAndABackdropAbove) {
  struct Case {
    const char* name;
    qint64 wholeTrack;
    QList<VideoClip> others;
    QList<int> sceneTracks;
    int backdropTrack;
    qint64 trackCount;
  };
  const Case cases[] = {
      {"free track", 1, {}, {1, 1, 1}, 2, 3},
      {"an item under the second scene lifts it", 1, {video(11.2, 0.5, 1)}, {1, 2, 1}, 3, 4},
      {"a damaged track past 32 bits lands on the last track",
       (qint64(1) << 32) + 1,
       {},
       {7, 7, 7},
       7,
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    MotionClip whole = threeScenes(10, 1);
    whole.track = c.wholeTrack;
    s.motions = {whole};
    s.clips = c.others;
    ProjectStore store;
    store.load(s);
    // Past the last track every scene lands on track 7, one over the other.
    const CheckEveryStep checked(
        store, c.trackCount == 8 ? Findings{TimelineLintKeys::overlap} : Findings{});
    const History before(store);
    EditorOps::splitMotionIntoScenes(whole.id, store);
    expectSteps(store, before);
    const QList<MotionClip>& made = store.state().motions;
    ASSERT_EQ(made.size(), 4);
    const QStringList names = {QStringLiteral("hook"), QStringLiteral("claim"),
                               QStringLiteral("end")};
    const double starts[] = {10, 11, 12};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(made[i].name, names[i]);
      EXPECT_DOUBLE_EQ(made[i].timelineStart, starts[i]);
      EXPECT_EQ(made[i].track, c.sceneTracks[i]);
      EXPECT_EQ(made[i].label, ClipLabel::teal);
      EXPECT_NE(made[i].id, whole.id);
    }
    const MotionClip& backdrop = made[3];
    EXPECT_EQ(backdrop.name, whole.name);
    EXPECT_EQ(backdrop.track, c.backdropTrack);
    EXPECT_DOUBLE_EQ(backdrop.timelineStart, 10);
    ASSERT_EQ(backdrop.spec.layers.size(), 1);
    EXPECT_EQ(backdrop.spec.layers[0].kind, MotionLayer::Kind::rect);
    EXPECT_TRUE(backdrop.spec.controls.isEmpty());
    EXPECT_DOUBLE_EQ(backdrop.spec.durationSeconds, 4);
    EXPECT_EQ(store.state().videoTrackCount, c.trackCount);
  }
}

TEST(EditScenes, SplitDoesNothingWithoutTwoScenes) {
  MotionClip one = threeScenes(0, 1);
  one.spec.layers = one.spec.layers.mid(0, 2);
  ProjectState s;
  s.motions = {one};
  for (const QUuid& id : {one.id, QUuid::createUuid()}) {
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EditorOps::splitMotionIntoScenes(id, store);
    expectUntouched(store, before);
  }
}

TEST(EditSpeed, AcceptsOnlyRatesAbove005UpTo16) {
  struct Case {
    const char* name;
    double speed;
    bool accepted;
  };
  const Case cases[] = {
      {"0.05 refused", 0.05, false},
      {"just above 0.05", 0.0501, true},
      {"16 accepted", 16, true},
      {"above 16", 16.01, false},
      {"zero", 0, false},
      {"NaN", std::nan(""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 4, 0)};
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_EQ(EditorOps::setSpeed(s.clips[0].id, c.speed, store), c.accepted);
    if (c.accepted) {
      expectSteps(store, before);
      EXPECT_DOUBLE_EQ(store.state().clips[0].speed, c.speed);
    } else {
      expectUntouched(store, before);
    }
  }
  ProjectStore store;
  const History before(store);
  EXPECT_FALSE(EditorOps::setSpeed(QUuid::createUuid(), 2, store));
  expectUntouched(store, before);
}

TEST(EditSpeed, ALongerClipPushesLaterItemsAShorterOneLeavesItsGap) {
  struct Case {
    const char* name;
    double from;
    double to;
    double laterStart;
  };
  const Case cases[] = {
      {"faster leaves the gap", 1, 2, 5},
      {"slower pushes by the added length", 2, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips = {video(0, 4, 0, c.from), video(5, 1, 0), video(6, 1, 1)};
    s.clips[0].sourceDuration = 4;  // 4 s at speed 1, 2 s at speed 2
    s.clips[0].linkID.reset();
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    ASSERT_TRUE(EditorOps::setSpeed(s.clips[0].id, c.to, store));
    const QList<VideoClip>& after = store.state().clips;
    EXPECT_DOUBLE_EQ(after[0].timelineStart, 0);
    EXPECT_DOUBLE_EQ(after[0].sourceDuration, 4);
    const double pushed = c.laterStart - 5;
    EXPECT_DOUBLE_EQ(after[1].timelineStart, 5 + pushed);
    EXPECT_DOUBLE_EQ(after[2].timelineStart, 6 + pushed);
  }
}

TEST(EditSpeed, FoldsASameFileSoundBackIntoItsClip) {
  struct Case {
    const char* name;
    QString soundFile;
    bool lockSoundTrack;
    double speed;
    bool folded;
  };
  const Case cases[] = {
      {"same file at speed 2", QStringLiteral("a"), false, 2, true},
      {"another file stays linked", QStringLiteral("b"), false, 2, false},
      {"sound on a locked track stays", QStringLiteral("a"), true, 2, false},
      {"speed 1 folds nothing", QStringLiteral("a"), false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip picture = video(0, 4, 0);
    picture.isMuted = true;
    picture.gainDb = 3;
    AudioClip voice = sound(0, 4, 0);
    voice.sourceURL = media(c.soundFile);
    voice.volume = 0.5;
    voice.gainDb = -6;
    voice.fadeIn = 0.25;
    voice.fadeOut = 0.75;
    voice.label = ClipLabel::plum;
    linkPair(picture, voice);
    s.clips = {picture};
    s.audio = {voice};
    if (c.lockSoundTrack) s.lockedAudioTracks = {0};
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    ASSERT_TRUE(EditorOps::setSpeed(picture.id, c.speed, store));
    const VideoClip& after = store.state().clips[0];
    if (c.folded) {
      EXPECT_TRUE(store.state().audio.isEmpty());
      EXPECT_FALSE(after.linkID);
      EXPECT_FALSE(after.isMuted);
      EXPECT_DOUBLE_EQ(after.volume, 0.5);
      EXPECT_DOUBLE_EQ(after.gainDb, -6);  // the level that was heard
      EXPECT_DOUBLE_EQ(after.fadeIn, 0.25);
      EXPECT_DOUBLE_EQ(after.fadeOut, 0.75);
      EXPECT_EQ(after.label, ClipLabel::plum);
    } else {
      ASSERT_EQ(store.state().audio.size(), 1);
      EXPECT_EQ(after.linkID, voice.linkID);
      EXPECT_TRUE(after.isMuted);
      EXPECT_DOUBLE_EQ(after.gainDb, 3);
    }
  }
}

TEST(EditSpeed, FoldKeepsThePicturesOwnLabel) {
  ProjectState s;
  VideoClip picture = video(0, 4, 0);
  picture.label = ClipLabel::olive;
  AudioClip voice = sound(0, 4, 0);
  voice.label = ClipLabel::plum;
  linkPair(picture, voice);
  s.clips = {picture};
  s.audio = {voice};
  checkedStep(s, [&] { return EditorOps::mergeLinkedAudioForRetime(0, s); });
  EXPECT_TRUE(s.audio.isEmpty());
  EXPECT_EQ(s.clips[0].label, ClipLabel::olive);
}

TEST(EditSound, SeparateAudioMakesALinkedSoundAndMutesTheClip) {
  ProjectState s;
  VideoClip clip = video(3, 2, 1);
  clip.volume = 0.8;
  clip.gainDb = 4;
  clip.fadeIn = 0.5;
  clip.linkID = QUuid::createUuid();
  VideoClip muted = video(6, 1, 0);
  muted.isMuted = true;
  const VideoClip locked = video(0, 1, 2);
  s.clips = {clip, muted, locked};
  s.lockedVideoTracks = {2};
  s.audioTrackCount = 1;

  for (const QUuid& refused : {muted.id, locked.id, QUuid::createUuid()}) {
    ProjectStore store;
    store.load(s);
    const CheckEveryStep checked(store);
    const History before(store);
    EXPECT_FALSE(EditorOps::separateAudio(refused, store));
    expectUntouched(store, before);
  }

  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);
  const History before(store);
  ASSERT_TRUE(EditorOps::separateAudio(clip.id, store));
  expectSteps(store, before);
  const VideoClip& after = store.state().clips[0];
  ASSERT_EQ(store.state().audio.size(), 1);
  const AudioClip& made = store.state().audio[0];
  EXPECT_TRUE(after.isMuted);
  EXPECT_TRUE(after.linkID && *after.linkID != *clip.linkID);
  EXPECT_EQ(made.linkID, after.linkID);
  EXPECT_EQ(made.track, 0);
  EXPECT_EQ(made.sourceURL, clip.sourceURL);
  EXPECT_DOUBLE_EQ(made.sourceStart, clip.sourceStart);
  EXPECT_DOUBLE_EQ(made.sourceDuration, 2);
  EXPECT_DOUBLE_EQ(made.timelineStart, 3);
  EXPECT_DOUBLE_EQ(made.volume, 0.8);
  EXPECT_DOUBLE_EQ(made.gainDb, 0);
  EXPECT_DOUBLE_EQ(made.fadeIn, 0);
  EXPECT_EQ(store.state().audioTrackCount, 1);

  const History again(store);
  EXPECT_FALSE(EditorOps::separateAudio(clip.id, store));  // already separated, so muted
  expectUntouched(store, again);
}

TEST(EditSettings, LabelAndMuteIgnoreLocksAndRecordOneStepEach) {
  ProjectState s;
  const VideoClip clip = video(0, 2, 1);
  const AudioClip voice = sound(0, 2, 1);
  const MotionClip title = motion(0, 2, 1);
  s.clips = {clip};
  s.audio = {voice};
  s.motions = {title};
  s.lockedVideoTracks = {1};
  s.lockedAudioTracks = {1};
  ProjectStore store;
  store.load(s);
  const CheckEveryStep checked(store);

  History before(store);
  EXPECT_FALSE(EditorOps::setLabel({}, ClipLabel::moss, store));
  expectUntouched(store, before);
  ASSERT_TRUE(EditorOps::setLabel({clip.id, voice.id, title.id}, ClipLabel::moss, store));
  expectSteps(store, before);
  EXPECT_EQ(store.state().clips[0].label, ClipLabel::moss);
  EXPECT_EQ(store.state().audio[0].label, ClipLabel::moss);
  EXPECT_EQ(store.state().motions[0].label, ClipLabel::moss);

  for (const QUuid& id : {clip.id, voice.id}) {
    const History start(store);
    ASSERT_TRUE(EditorOps::toggleMute(id, store));
    ASSERT_TRUE(EditorOps::toggleMute(id, store));
    expectSteps(store, start, 2);
    EXPECT_TRUE(sameDocument(store.state(), start.state));
  }
  before = History(store);
  EXPECT_FALSE(EditorOps::toggleMute(title.id, store));
  expectUntouched(store, before);
}
