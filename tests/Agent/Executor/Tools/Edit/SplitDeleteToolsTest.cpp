// "split_clip", "split_audio", "delete_clips", "ripple_delete" and the
// quiet-instant search.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/Tools/Edit/SplitDeleteTools.h"
#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Agent/Model/CancelSignal.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include <QHash>

#include <cmath>

namespace {

using namespace tooltest;
using AgentTestSupport::await;

// Peaks of 1.0 for 30 s of source, with quiet (0.1) values at the indexes given.
QList<float> peaksQuietAt(std::initializer_list<int> quiet) {
  QList<float> p(3000, 1.0f);
  for (int i : quiet) p[i] = 0.1f;
  return p;
}

// The editing caches with these peaks; a file not named has no sound.
EditToolServices::Services peaksFor(QHash<QUrl, QList<float>> byFile) {
  EditToolServices::Services s = EditToolServices::defaultServices();
  s.peaks = [byFile](QUrl url) -> QCoro::Task<std::optional<QList<float>>> {
    if (byFile.contains(url)) co_return byFile.value(url);
    co_return std::nullopt;
  };
  return s;
}

// A linked picture and sound from 0 to 10 s, both reading source 10...20 s.
struct LinkedPair {
  VideoClip picture = video(0, 10);
  AudioClip sound = EditFixtures::sound(0, 10);
  LinkedPair() { linkPair(picture, sound); }
  ProjectState document() const {
    ProjectState s;
    s.clips = {picture};
    s.audio = {sound};
    return s;
  }
};

TEST(SplitClip, NamedModeRefusalsAndTheirTexts) {
  ProjectState s;
  VideoClip clip = video(3, 5.5);
  VideoClip locked = video(0, 4, 1);
  MotionClip title = motion(20, 2, 2);
  s.clips = {clip, locked};
  s.motions = {title};
  s.lockedVideoTracks = {1};
  const QString id = idOf(clip.id);
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no time", {{"clipId", id}}, "atSeconds required"},
      {"time as text", {{"clipId", id}, {"atSeconds", "5"}}, "atSeconds must be a number"},
      {"lower-case id",
       {{"clipId", id.toLower()}, {"atSeconds", 5}},
       "No clip with id " + id.toLower()},
      {"outside the clip",
       {{"clipId", id}, {"atSeconds", 10}},
       "Clip " + id + " doesn't span 10.0s — it runs 3.0 to 8.5"},
      {"at its end",
       {{"clipId", id}, {"atSeconds", 8.5}},
       "Clip " + id + " doesn't span 8.5s — it runs 3.0 to 8.5"},
      {"locked track",
       {{"clipId", idOf(locked.id)}, {"atSeconds", 2}},
       "That clip's track is locked"},
      {"too near the edge",
       {{"clipId", id}, {"atSeconds", 3.01}},
       "The cut point sits on (or too near) the clip's edge"},
      {"too near the edge, unsnapped",
       {{"clipId", id}, {"atSeconds", 8.49}, {"snapToQuiet", false}},
       "The cut point sits on (or too near) the clip's edge"},
      {"motion clip edge guard",
       {{"clipId", idOf(title.id)}, {"atSeconds", 20.1}},
       "The cut misses the motion clip or sits inside its edge guard"},
  };
  Harness h;
  h.load(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("split_clip", c.input), (QJsonObject{{"error", c.error}}));
  }
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(SplitClip, NamedModeCutsExactlyWhereAskedWithoutATranscript) {
  LinkedPair pair;
  MotionClip title = motion(20, 2, 2);
  ProjectState s = pair.document();
  s.motions = {title};
  Harness h;
  h.load(s);
  // Peaks exist, but the named mode never looks for a quiet instant.
  h.tools().editCaches = peaksFor({{pair.sound.sourceURL, peaksQuietAt({1420})}});
  EXPECT_EQ(
      h.run("split_clip", {{"clipId", "  " + idOf(pair.picture.id) + "\n"}, {"atSeconds", 4}}),
      (QJsonObject{{"ok", true}}));
  EXPECT_EQ(findClip(h.store.state(), pair.picture.id)->sourceDuration, 4);
  EXPECT_EQ(findAudio(h.store.state(), pair.sound.id)->sourceDuration, 4);
  EXPECT_EQ(h.run("split_clip", {{"clipId", idOf(title.id)}, {"atSeconds", 21}}),
            (QJsonObject{{"ok", true}}));
  EXPECT_EQ(h.store.state().motions.size(), 2);
  EXPECT_EQ(h.undoSteps(), 2);
  EXPECT_TRUE(TimelineLint::report(h.store.state()).value("ok").toBool());
}

TEST(SplitClip, ASpeechSafeTimeMapsThroughTheClipAsItIsAfterTheWait) {
  // The clip reads source 10...20 from 0 s. While the guard works, the
  // user moves the clip to 20 s; the guard's answer (source 14.5) must land
  // at 24.5 s on the timeline, inside the moved clip.
  Harness h;
  const VideoClip clip = video(0, 10);
  ProjectState s;
  s.clips = {clip};
  h.load(s);
  EditToolServices::Services& guard = h.tools().editCaches;
  guard.safeCut = [&](double sourceTime, QUrl,
                      double maxShift) -> QCoro::Task<std::optional<SpeechGuard::SafeCut>> {
    EXPECT_DOUBLE_EQ(sourceTime, 14);
    EXPECT_EQ(maxShift, 0.75);
    h.store.mutate([&](ProjectState& st) { st.clips[0].timelineStart = 20; });
    co_return SpeechGuard::SafeCut{14.5, true, std::nullopt};
  };
  EXPECT_EQ(h.run("split_clip", {{"clipId", idOf(clip.id)}, {"atSeconds", 4}}),
            (QJsonObject{{"ok", true}, {"snappedToSpeechGapAt", 24.5}}));
  const VideoClip* left = findClip(h.store.state(), clip.id);
  ASSERT_TRUE(left);
  EXPECT_DOUBLE_EQ(left->sourceDuration, 4.5);
  EXPECT_EQ(h.store.state().clips.size(), 2);
}

TEST(SplitClip, AsksTheGuardAboutTheSourceSecondUnderTheCutAtAnySpeed) {
  // 10 timeline seconds reading source from 10 s; a speed that is not
  // positive plays at 1, as the clip's timeline length says.
  struct Case {
    const char* name;
    double speed;
    double source;  // the media second under timeline 5 s
  };
  const Case cases[] = {
      {"normal", 1, 15},
      {"double", 2, 20},
      {"half", 0.5, 12.5},
      {"zero plays at 1", 0, 15},
      {"negative plays at 1", -2, 15},
      {"NaN plays at 1", std::nan(""), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const VideoClip clip = video(0, 10, 0, c.speed);
    ProjectState s;
    s.clips = {clip};
    h.load(s);
    std::optional<double> asked;
    EditToolServices::Services& guard = h.tools().editCaches;
    guard.safeCut = [&](double sourceTime, QUrl,
                        double) -> QCoro::Task<std::optional<SpeechGuard::SafeCut>> {
      asked = sourceTime;
      co_return std::nullopt;
    };
    EXPECT_EQ(h.run("split_clip", {{"clipId", idOf(clip.id)}, {"atSeconds", 5}}),
              (QJsonObject{{"ok", true}}));
    ASSERT_TRUE(asked);
    EXPECT_DOUBLE_EQ(*asked, c.source);
    ASSERT_EQ(h.store.state().clips.size(), 2);
    const VideoClip& right = h.store.state().clips.at(1);
    EXPECT_DOUBLE_EQ(right.timelineStart, 5);
    EXPECT_DOUBLE_EQ(right.sourceStart, c.source);
  }
}

TEST(SplitClip, ACallAbandonedWhileWaitingCutsNothing) {
  Harness h;
  const VideoClip clip = video(0, 10);
  ProjectState s;
  s.clips = {clip};
  h.load(s);
  auto cancel = std::make_shared<CancelSignal>();
  EditToolServices::Services& guard = h.tools().editCaches;
  guard.safeCut = [&](double, QUrl, double) -> QCoro::Task<std::optional<SpeechGuard::SafeCut>> {
    cancel->cancel();
    co_return SpeechGuard::SafeCut{14.5, true, std::nullopt};
  };
  QJsonObject result;
  {
    const ToolCallCancel::Scope scope(cancel);
    ToolContext context{&h.store, &h.playback, nullptr, nullptr};
    context.services = h.standIns;
    result = await(ToolDispatch::run(context, "split_clip",
                                     {{"clipId", idOf(clip.id)}, {"atSeconds", 4}}))
                 .json.toObject();
  }
  EXPECT_TRUE(result.contains("error"));
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(SplitClip, TopmostModeSnapsToTheQuietestInstantUnderTheCut) {
  LinkedPair pair;
  struct Case {
    const char* name;
    QJsonObject input;
    QList<int> quiet;  // quiet peak indexes of the sound's file
    QJsonObject result;
    double leftLength;
  };
  const Case cases[] = {
      {"quiet 0.2 s later",
       {{"atSeconds", 5}},
       {1520},
       {{"ok", true},
        {"linkedAudioSplit", true},
        {"snappedToQuietAt", 5.2},
        {"note", "Cut moved 0.2s to the nearest quiet point so speech isn't clipped."}},
       5.2},
      {"equal minima: the earliest",
       {{"atSeconds", 5}},
       {1480, 1520},
       {{"ok", true},
        {"linkedAudioSplit", true},
        {"snappedToQuietAt", 4.8},
        {"note", "Cut moved 0.2s to the nearest quiet point so speech isn't clipped."}},
       4.8},
      {"a move of 0.02 s or less is not reported",
       {{"atSeconds", 5}},
       {1501},
       {{"ok", true}, {"linkedAudioSplit", true}},
       5.01},
      {"quiet outside the window",
       {{"atSeconds", 5}, {"snapToQuiet", "no"}},
       {1536, 1465},
       {{"ok", true},
        {"linkedAudioSplit", true},
        {"snappedToQuietAt", 4.65},
        {"note", "Cut moved 0.35s to the nearest quiet point so speech isn't clipped."}},
       4.65},
      {"snapping off",
       {{"atSeconds", 5}, {"snapToQuiet", false}},
       {1520},
       {{"ok", true}, {"linkedAudioSplit", true}},
       5},
      {"the snapped time is at the edge, the asked one is not",
       {{"atSeconds", 9.9}},
       {1997},
       {{"ok", true}},
       9.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(pair.document());
    QList<float> peaks(3000, 1.0f);
    for (int i : c.quiet) peaks[i] = 0.1f;
    h.tools().editCaches = peaksFor({{pair.sound.sourceURL, peaks}});
    EXPECT_EQ(h.run("split_clip", c.input), c.result);
    const VideoClip* left = findClip(h.store.state(), pair.picture.id);
    EXPECT_NEAR(left->sourceDuration, c.leftLength, 1e-9);
    EXPECT_EQ(h.undoSteps(), 1);
  }
}

TEST(SplitClip, TopmostModeWithoutSoundCutsAtTheTime) {
  ProjectState s;
  s.clips = {video(0, 10)};
  MotionClip title = motion(2, 4, 1);
  s.motions = {title};
  Harness h;
  h.load(s);
  // The motion clip above is topmost: it is cut, and no clip piece is reported.
  EXPECT_EQ(h.run("split_clip", {{"atSeconds", 3}}), (QJsonObject{{"ok", true}}));
  EXPECT_EQ(findMotion(h.store.state(), title.id)->spec.durationSeconds, 1);
  EXPECT_EQ(h.run("split_clip", {{"atSeconds", 8}}),
            (QJsonObject{{"ok", true}, {"linkedAudioSplit", false}}));
  EXPECT_EQ(h.run("split_clip", {{"atSeconds", 30}}),
            (QJsonObject{{"error", "No clip at that time, or the point is at a clip edge"}}));
  EXPECT_EQ(h.undoSteps(), 2);
}

TEST(SnapToQuiet, ListensToTheLinkedSoundElseTheLowestLane) {
  LinkedPair pair;
  AudioClip music = sound(0, 10, 0, 0);
  music.sourceURL = QUrl("file:///media/music.wav");
  AudioClip voice = sound(0, 10, 2, 0);
  voice.sourceURL = QUrl("file:///media/voice.wav");
  pair.sound.track = 1;
  AudioClip silent = sound(0, 10, 0);
  silent.sourceURL = QUrl("file:///media/unknown.wav");
  const EditToolServices::Services quiet = peaksFor({
      {pair.sound.sourceURL, peaksQuietAt({1510})},  // linked: 5.1
      {music.sourceURL, peaksQuietAt({490})},        // A1: 4.9
      {voice.sourceURL, peaksQuietAt({520})},        // A3: 5.2
  });
  struct Case {
    const char* name;
    bool linked;
    QList<AudioClip> sounds;
    double expected;
  };
  const Case cases[] = {
      {"the linked sound wins", true, {voice, music, pair.sound}, 5.1},
      {"unlinked picture: the lowest lane", false, {voice, music, pair.sound}, 4.9},
      {"no peaks for the only sound", false, {silent}, 5},
      {"no sound under the time", false, {sound(6, 4, 0)}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    VideoClip picture = pair.picture;
    if (!c.linked) picture.linkID.reset();
    s.clips = {picture};
    s.audio = c.sounds;
    EXPECT_NEAR(await(SplitDeleteTools::snapToQuiet(5, s, 0.35, quiet)), c.expected, 1e-9);
  }
  ProjectState s = pair.document();
  EXPECT_EQ(await(SplitDeleteTools::snapToQuiet(5, s, 0, quiet)), 5);
}

TEST(SplitAudio, CutsOneSoundOrItsLinkedPicture) {
  LinkedPair pair;
  AudioClip loose = sound(0, 6, 1);
  ProjectState s = pair.document();
  s.audio.append(loose);
  Harness h;
  h.load(s);
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject result;
  };
  const QJsonObject edge{{"error", "No audio item under that time, or the point is at an edge"}};
  const Case cases[] = {
      {"no id", {{"atSeconds", 2}}, {{"error", "audioId and atSeconds required"}}},
      {"no time", {{"audioId", idOf(loose.id)}}, {{"error", "audioId and atSeconds required"}}},
      {"at an edge", {{"audioId", idOf(loose.id)}, {"atSeconds", 5.99}}, edge},
      {"after it", {{"audioId", idOf(loose.id)}, {"atSeconds", 7}}, edge},
      {"loose sound", {{"audioId", idOf(loose.id)}, {"atSeconds", 2}}, {{"ok", true}}},
      {"linked sound takes its picture",
       {{"audioId", idOf(pair.sound.id)}, {"atSeconds", 3}},
       {{"ok", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("split_audio", c.input), c.result);
  }
  EXPECT_EQ(h.store.state().audio.size(), 4);
  EXPECT_EQ(h.store.state().clips.size(), 2);
  EXPECT_EQ(h.undoSteps(), 2);
}

TEST(DeleteClips, CountsWhatWasNamedAndWarnsAboutTheRest) {
  LinkedPair pair;
  const VideoClip other = video(10, 5);
  VideoClip lockedAlone = video(0, 3, 1);
  VideoClip lockedLinked = video(5, 3, 1);
  AudioClip lockedPartner = sound(5, 3, 1);
  linkPair(lockedLinked, lockedPartner);
  ProjectState s = pair.document();
  s.clips.append(other);
  s.clips.append(lockedAlone);
  s.clips.append(lockedLinked);
  s.audio.append(lockedPartner);
  s.lockedVideoTracks = {1};
  struct Case {
    const char* name;
    QJsonValue clipIds;  // undefined: missing
    QJsonObject result;
    QList<QUuid> gone;
  };
  const QString note =
      "delete_clips leaves gaps by design — use ripple_delete when the gap should close.";
  const Case cases[] = {
      {"missing", QJsonValue(QJsonValue::Undefined), {{"error", "clipIds required"}}, {}},
      {"empty", QJsonArray(), {{"error", "clipIds required"}}, {}},
      {"not all strings", QJsonArray{idOf(other.id), 3}, {{"error", "clipIds required"}}, {}},
      {"a string", idOf(other.id), {{"error", "clipIds required"}}, {}},
      {"no UUID", QJsonArray{"clip-1"}, {{"error", "No valid ids"}}, {}},
      {"unknown",
       QJsonArray{idOf(QUuid::createUuid())},
       {{"error", "None of those ids exist on the timeline"}},
       {}},
      {"locked and unlinked",
       QJsonArray{idOf(lockedAlone.id)},
       {{"error", "No matching clips, or they are on locked tracks"}},
       {}},
      {"duplicates and junk",
       QJsonArray{idOf(other.id), idOf(other.id), "junk"},
       {{"ok", true},
        {"deleted", 1},
        {"v1GapsNow", 0},
        {"note", note},
        {"warning", "2 of the ids matched nothing"}},
       {other.id}},
      {"a linked clip takes its sound",
       QJsonArray{idOf(pair.picture.id)},
       {{"ok", true}, {"deleted", 1}, {"v1GapsNow", 1}, {"note", note}},
       {pair.picture.id, pair.sound.id}},
      {"a locked linked clip gives up only its sound",
       QJsonArray{idOf(lockedLinked.id)},
       {{"ok", true}, {"deleted", 1}, {"v1GapsNow", 0}, {"note", note}},
       {lockedPartner.id}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(s);
    QJsonObject input;
    if (!c.clipIds.isUndefined()) input.insert("clipIds", c.clipIds);
    EXPECT_EQ(h.run("delete_clips", input), c.result);
    EXPECT_EQ(h.undoSteps(), c.gone.isEmpty() ? 0 : 1);
    for (const QUuid& id : c.gone) {
      EXPECT_FALSE(findClip(h.store.state(), id));
      EXPECT_FALSE(findAudio(h.store.state(), id));
    }
    const qsizetype items = h.store.state().clips.size() + h.store.state().audio.size();
    EXPECT_EQ(items, s.clips.size() + s.audio.size() - c.gone.size());
  }
}

TEST(RippleDelete, ReportsTheShiftTheCloseAndWhatWentStale) {
  struct Case {
    const char* name;
    ProjectState document;
    qsizetype removed;  // index into document.clips
    QJsonObject result;
  };
  ProjectState middle;
  middle.clips = {video(0, 4), video(4, 2.5), video(6.5, 3.5)};
  ProjectState mostOfIt;
  mostOfIt.clips = {video(0, 2), video(2, 8)};
  ProjectState blocked = middle;
  blocked.motions = {motion(3, 2, 1), motion(6.5, 1.5, 1)};
  const QString stale =
      "All timeline times you fetched BEFORE this call (transcript words, planned "
      "cut points, overlay spots) after ";
  const QString staleEnd =
      "s are now stale — subtract the shift or refetch before cutting further.";
  const Case cases[] = {
      {"one clip from 4.0 to 6.5",
       middle,
       1,
       {{"ok", true},
        {"totalDurationSeconds", 7.5},
        {"removedFraction", 0.25},
        {"timeShift", QJsonObject{{"everythingAfterSec", 4}, {"movedLeftBySec", 2.5}}},
        {"note", stale + "4.0" + staleEnd}}},
      {"more than half the timeline",
       mostOfIt,
       1,
       {{"ok", true},
        {"totalDurationSeconds", 2},
        {"removedFraction", 0.8},
        {"timeShift", QJsonObject{{"everythingAfterSec", 2}, {"movedLeftBySec", 8}}},
        {"note", stale + "2.0" + staleEnd},
        {"removalWarning",
         "This single call removed 80 percent of the timeline (10.0s -> 2.0s). If the user asked "
         "for a shorter cut or a runtime target, fine. If they asked you to IMPROVE this footage, "
         "undo and work additively instead — captions, pacing, sound, speed changes, a grade."}}},
      {"held back by a title",
       blocked,
       1,
       {{"ok", true},
        {"totalDurationSeconds", 8.5},
        {"removedFraction", 0.15},
        {"timeShift", QJsonObject{{"everythingAfterSec", 4}, {"movedLeftBySec", 1.5}}},
        {"note", stale + "4.0" + staleEnd},
        {"clampedBySec", 1},
        {"warning",
         "The close was clamped: an item on another track (title, sound, overlay) had "
         "only 1.5s of room, so a 1.0s gap likely remains. Check get_project_state and "
         "move or trim the blocker, then close_gaps."}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.load(c.document);
    EXPECT_EQ(h.run("ripple_delete", {{"clipIds", idsOf({c.document.clips.at(c.removed).id})}}),
              c.result);
    EXPECT_EQ(h.undoSteps(), 1);
  }
}

TEST(RippleDelete, NothingToRemoveLeavesNoStep) {
  ProjectState s;
  VideoClip locked = video(0, 3, 1);
  s.clips = {video(0, 4), locked};
  s.lockedVideoTracks = {1};
  Harness h;
  h.load(s);
  const QJsonObject none{{"error", "No matching clips, or they are on locked tracks"}};
  EXPECT_EQ(h.run("ripple_delete", {{"clipIds", idsOf({QUuid::createUuid()})}}), none);
  EXPECT_EQ(h.run("ripple_delete", {{"clipIds", idsOf({locked.id})}}), none);
  EXPECT_EQ(h.run("ripple_delete", {{"clipIds", QJsonArray{"x"}}}),
            (QJsonObject{{"error", "No valid ids"}}));
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

}  // namespace
