// The repairs a project load runs: healing linked pairs whose source windows
// drifted, and giving video clips that still carry their sound an audio clip
// of their own, without changing how the project sounds.

#include "Engine/Library/MediaImport.h"
#include "Engine/Project/ProjectStore.h"
#include "LibraryMediaFixtures.h"
#include "Platform/Media/AssetCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::waitUntil;

struct Pair {
  VideoClip video;
  AudioClip audio;
};

Pair linkedPair(double videoStart, double audioStart) {
  Pair p;
  const QUuid link = QUuid::createUuid();
  p.video.name = QStringLiteral("a001");
  p.video.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/a001.mov"));
  p.video.sourceStart = videoStart;
  p.video.sourceDuration = 4;
  p.video.timelineStart = 10;
  p.video.isMuted = true;
  p.video.linkID = link;
  p.audio.name = p.video.name;
  p.audio.sourceURL = p.video.sourceURL;
  p.audio.sourceStart = audioStart;
  p.audio.sourceDuration = 4;
  p.audio.timelineStart = 10;
  p.audio.volume = 0.5;
  p.audio.track = 1;
  p.audio.linkID = link;
  return p;
}

struct HealCase {
  const char* name;
  std::function<void(Pair&)> shape;
  bool healed;
};

TEST(HealLinkedPairs, HealsOnlyPairsThatDriftedPastTheTolerance) {
  const HealCase cases[] = {
      {"in step", [](Pair&) {}, false},
      {"source start off 0.04", [](Pair& p) { p.audio.sourceStart = 0.34; }, false},
      {"source start off 0.05", [](Pair& p) { p.audio.sourceStart = 0.35; }, true},
      {"source start off 0.05 the other way", [](Pair& p) { p.audio.sourceStart = 0.25; }, true},
      {"duration off 0.05", [](Pair& p) { p.audio.sourceDuration = 4.05; }, true},
      {"timeline starts 0.05 apart",
       [](Pair& p) {
         p.audio.sourceStart = 1;
         p.audio.timelineStart = 10.05;
       },
       false},
      {"picture at speed 2",
       [](Pair& p) {
         p.audio.sourceStart = 1;
         p.video.speed = 2;
       },
       false},
      {"two files",
       [](Pair& p) {
         p.audio.sourceStart = 1;
         p.audio.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/other.wav"));
       },
       false},
  };
  for (const HealCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p = linkedPair(0.3, 0.3);
    c.shape(p);
    ProjectState s;
    s.clips.append(p.video);
    s.audio.append(p.audio);
    ProjectStore store;
    store.load(s);
    const qint64 revision = store.revision();
    MediaImport::healLinkedPairs(store);
    EXPECT_EQ(store.undoStack().size(), c.healed ? 1 : 0);
    EXPECT_EQ(store.revision(), revision + (c.healed ? 1 : 0));
    const AudioClip& a = store.state().audio[0];
    if (c.healed) {
      EXPECT_DOUBLE_EQ(a.sourceStart, p.video.sourceStart);
      EXPECT_DOUBLE_EQ(a.sourceDuration, p.video.sourceDuration);
      // Nothing else of the sound changes.
      EXPECT_EQ(a.timelineStart, p.audio.timelineStart);
      EXPECT_EQ(a.track, 1);
      EXPECT_EQ(a.volume, 0.5);
      EXPECT_EQ(a.linkID, p.audio.linkID);
    } else {
      EXPECT_EQ(a, p.audio);
    }
  }
}

TEST(HealLinkedPairs, OnlyTheFirstSoundOfALinkIsCompared) {
  Pair p = linkedPair(0, 0);
  AudioClip second = p.audio;
  second.id = QUuid::createUuid();
  second.sourceStart = 2;  // drifted, but not the first
  ProjectState s;
  s.clips.append(p.video);
  s.audio.append(p.audio);
  s.audio.append(second);
  ProjectStore store;
  store.load(s);
  MediaImport::healLinkedPairs(store);
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_EQ(store.state().audio[1].sourceStart, 2);
}

// ---- Separation

class Separation : public ::testing::Test {
 protected:
  void SetUp() override {
    toned = LibraryMedia::videoWithTone(QStringLiteral("sep-toned.mp4"), 1);
    silent = LibraryMedia::silentVideo(QStringLiteral("sep-silent.mp4"), 1);
    if (toned.isEmpty() || silent.isEmpty()) GTEST_SKIP() << "ffmpeg is needed";
  }
  VideoClip clip(const QString& path, double at = 0) {
    VideoClip c;
    c.name = QStringLiteral("cam");
    c.sourceURL = QUrl::fromLocalFile(path);
    c.sourceStart = 0.2;
    c.sourceDuration = 0.6;
    c.timelineStart = at;
    return c;
  }
  void separate(ProjectStore& store) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
      co_await MediaImport::separateCombinedClips(store);
      done = true;
    };
    run();
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  QString toned, silent;
};

TEST_F(Separation, ACameraClipGetsItsSoundOnALinkedClipThatSoundsTheSame) {
  VideoClip c = clip(toned, 3);
  c.volume = 0.7;
  c.fadeIn = 0.1;
  c.fadeOut = 0.2;
  c.gainDb = -6;
  c.gain = QList<GainPoint>{{0, 1, QStringLiteral("linear")}, {0.5, 0.4, QStringLiteral("sCurve")}};
  ProjectState s;
  s.clips.append(c);
  ProjectStore store;
  store.load(s);
  separate(store);
  ASSERT_EQ(store.undoStack().size(), 1);
  const ProjectState& out = store.state();
  ASSERT_EQ(out.audio.size(), 1);
  const VideoClip& v = out.clips[0];
  const AudioClip& a = out.audio[0];
  EXPECT_TRUE(v.isMuted);
  ASSERT_TRUE(v.linkID);
  EXPECT_EQ(a.linkID, v.linkID);
  EXPECT_EQ(a.name, c.name);
  EXPECT_EQ(a.sourceURL, c.sourceURL);
  EXPECT_EQ(a.sourceStart, c.sourceStart);
  EXPECT_EQ(a.sourceDuration, c.sourceDuration);
  EXPECT_EQ(a.timelineStart, c.timelineStart);
  EXPECT_EQ(a.track, 0);
  EXPECT_EQ(a.volume, c.volume);
  EXPECT_EQ(a.fadeIn, c.fadeIn);
  EXPECT_EQ(a.fadeOut, c.fadeOut);
  EXPECT_EQ(a.gainDb, c.gainDb);
  EXPECT_EQ(a.gain, c.gain);
  EXPECT_FALSE(a.isMuted);
}

TEST_F(Separation, TheSoundGoesToTheFirstFreeUnlockedTrack) {
  struct Case {
    const char* name;
    std::function<void(ProjectState&)> shape;
    QList<qint64> tracks;  // of the new sounds, in clip order
    qint64 trackCountAtLeast;
  };
  const Case cases[] = {
      {"track 0 locked", [](ProjectState& s) { s.lockedAudioTracks.insert(0); }, {1}, 2},
      {"every track busy",
       [](ProjectState& s) {
         for (int t = 0; t < 8; ++t) {
           AudioClip busy;
           busy.name = QStringLiteral("bed");
           busy.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/bed.wav"));
           busy.sourceDuration = 10;
           busy.track = t;
           s.audio.append(busy);
         }
         s.audioTrackCount = 2;
       },
       {7},
       8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.clips.append(clip(toned));
    c.shape(s);
    ProjectStore store;
    store.load(s);
    separate(store);
    const AudioClip& added = store.state().audio.last();
    EXPECT_EQ(added.sourceURL, QUrl::fromLocalFile(toned));
    EXPECT_EQ(added.track, c.tracks[0]);
    EXPECT_GE(store.state().audioTrackCount, c.trackCountAtLeast);
  }

  // Two clips of one file at overlapping times land on two tracks.
  ProjectState s;
  s.clips.append(clip(toned, 0));
  VideoClip second = clip(toned, 0.3);
  second.track = 1;
  s.clips.append(second);
  ProjectStore store;
  store.load(s);
  separate(store);
  ASSERT_EQ(store.state().audio.size(), 2);
  EXPECT_EQ(store.state().audio[0].track, 0);
  EXPECT_EQ(store.state().audio[1].track, 1);
}

TEST_F(Separation, ClipsThatAreNotCandidatesAndDocumentsWithNothingToDoStayAsTheyAre) {
  ProjectState s;
  VideoClip muted = clip(toned), linked = clip(toned, 1), fast = clip(toned, 2),
            quiet = clip(silent, 3), gone = clip(QStringLiteral("/nowhere/x.mov"), 4);
  muted.isMuted = true;
  linked.linkID = QUuid::createUuid();
  fast.speed = 2;
  for (const VideoClip& c : {muted, linked, fast, quiet, gone}) s.clips.append(c);
  ProjectStore store;
  store.load(s);
  const qint64 revision = store.revision();
  MediaImport::healLinkedPairs(store);
  separate(store);
  EXPECT_TRUE(store.undoStack().isEmpty());
  EXPECT_EQ(store.revision(), revision);
  EXPECT_EQ(store.state().clips, s.clips);
  EXPECT_TRUE(store.state().audio.isEmpty());
}

TEST_F(Separation, AClipMutedWhileTheFilesLoadIsLeftAlone) {
  // The file is opened afresh each time, as by a project's first load. The
  // open runs on a worker, which on a loaded machine can finish before the
  // call reaches its wait; then the call ends at once, leaving no moment to
  // mute in, and the test tries again.
  for (int attempt = 0; attempt < 50; ++attempt) {
    AssetCache::invalidate({QUrl::fromLocalFile(toned)});
    ProjectState s;
    s.clips.append(clip(toned));
    ProjectStore store;
    store.load(s);
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
      co_await MediaImport::separateCombinedClips(store);
      done = true;
    };
    run();
    if (done) continue;
    store.mutate([](ProjectState& st) { st.clips[0].isMuted = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(store.undoStack().size(), 1);  // only the mute
    EXPECT_TRUE(store.state().audio.isEmpty());
    return;
  }
  FAIL() << "the file's open never outlasted the call's start";
}

}  // namespace
