// "move_clip", "separate_audio", "link_clips" and "unlink_clip".

#include "Agent/Executor/Tools/ToolHarness.h"

namespace {

using namespace tooltest;

TEST(MoveClip, ReportsWhereTheClipLandedAndWhyItMoved) {
  const QString clampNote = "s — the spot was occupied. Pass strict:true to fail instead.";
  struct Case {
    const char* name;
    QJsonObject input;  // the moved clip's id is added
    double start;
    QString track;
    double clampedBy;  // 0: none
    QString note;
  };
  const Case cases[] = {
      {"free spot", {{"toSeconds", 20}}, 20, "V1", 0, {}},
      {"within 0.01 s is not a clamp", {{"toSeconds", 5.005}}, 5.005, "V1", 0, {}},
      {"negative time lands at 0",
       {{"toSeconds", -5}, {"toTrack", 1}},
       0,
       "V2",
       5,
       "Clamped 5.0s from the requested -5.0" + clampNote},
      {"track 12 is V8", {{"toSeconds", 0}, {"toTrack", 12}}, 0, "V8", 0, {}},
      {"track -3 is V1", {{"toSeconds", 20}, {"toTrack", -3}}, 20, "V1", 0, {}},
      {"nearer side after the blocker",
       {{"toSeconds", 9.5}},
       12,
       "V1",
       2.5,
       "Clamped 2.5s from the requested 9.5" + clampNote},
      {"a tie goes before the blocker",
       {{"toSeconds", 9}},
       6,
       "V1",
       3,
       "Clamped 3.0s from the requested 9.0" + clampNote},
      {"nearer side before the blocker",
       {{"toSeconds", 7}},
       6,
       "V1",
       1,
       "Clamped 1.0s from the requested 7.0" + clampNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s;
    const VideoClip moved = video(0, 2);
    s.clips = {moved, video(8, 4)};  // blocker 8...12 on V1
    h.load(s);
    QJsonObject input = c.input;
    input.insert("clipId", idOf(moved.id));
    const QJsonObject r = h.run("move_clip", input);
    ASSERT_TRUE(r.value("ok").toBool()) << errorOf(r).toStdString();
    EXPECT_EQ(r.value("timelineStart").toDouble(), c.start);
    EXPECT_EQ(r.value("track").toString(), c.track);
    EXPECT_EQ(r.value("clampedBy").toDouble(), c.clampedBy);
    EXPECT_EQ(r.contains("clampedBy"), c.clampedBy > 0);
    EXPECT_EQ(r.value("note").toString(), c.note);
    EXPECT_EQ(h.undoSteps(), 1);
    EXPECT_GE(h.store.state().videoTrackCount, findClip(h.store.state(), moved.id)->track + 1);
  }
}

TEST(MoveClip, ARefusedStrictMoveLeavesDocumentAndHistoriesAlone) {
  Harness h;
  ProjectState s;
  VideoClip moved = video(0, 2);
  moved.name = "Intro";
  s.clips = {moved, video(8, 4)};
  h.load(s);
  // A history on both sides: one step done, one undone.
  h.store.mutate([](ProjectState& st) { st.name = "renamed"; });
  h.store.mutate([](ProjectState& st) { st.name = "renamed again"; });
  h.store.undo();
  const ProjectState before = h.store.state();
  const QList<ProjectState> undo = h.store.undoStack();
  const QList<ProjectState> redo = h.store.redoStack();
  const qint64 revision = h.store.revision();

  const QJsonObject r =
      h.run("move_clip", {{"clipId", idOf(moved.id)}, {"toSeconds", 9.5}, {"strict", true}});
  EXPECT_EQ(r, (QJsonObject{{"error",
                             "Occupied: Intro could not start at 9.5s (nearest legal "
                             "spot was 12.0s). Nothing was moved."},
                            {"nearestLegalStart", 12},
                            {"hint",
                             "Open a gap first with insert_at, or ripple_delete what is "
                             "in the way."}}));
  EXPECT_EQ(h.store.state(), before);
  EXPECT_EQ(h.store.undoStack(), undo);
  EXPECT_EQ(h.store.redoStack(), redo);
  EXPECT_EQ(h.store.revision(), revision);

  // A strict move that lands where asked goes through as one step.
  const QJsonObject ok =
      h.run("move_clip", {{"clipId", idOf(moved.id)}, {"toSeconds", 20}, {"strict", true}});
  EXPECT_EQ(ok, (QJsonObject{{"ok", true}, {"timelineStart", 20}, {"track", "V1"}}));
  EXPECT_EQ(h.store.undoStack().size(), undo.size() + 1);
}

TEST(MoveClip, RefusalsNameTheirCause) {
  ProjectState s;
  VideoClip picture = video(0, 2, 1);
  AudioClip lockedSound = sound(0, 2, 1);
  MotionClip lockedTitle = motion(0, 2, 1);
  s.clips = {picture};
  s.audio = {lockedSound};
  s.motions = {lockedTitle};
  s.lockedVideoTracks = {1};
  s.lockedAudioTracks = {1};
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const Case cases[] = {
      {"no id", {{"toSeconds", 1}}, "clipId and toSeconds required"},
      {"no time", {{"clipId", idOf(picture.id)}}, "clipId and toSeconds required"},
      {"time as text",
       {{"clipId", idOf(picture.id)}, {"toSeconds", "1"}},
       "toSeconds must be a number"},
      {"id not a UUID", {{"clipId", "clip-1"}, {"toSeconds", 1}}, "clipId and toSeconds required"},
      {"unknown id",
       {{"clipId", idOf(QUuid::createUuid())}, {"toSeconds", 1}},
       "No clip, audio item, or motion clip with that id"},
      {"video clip on a locked track",
       {{"clipId", idOf(picture.id)}, {"toSeconds", 5}},
       "Track V2 is locked"},
      {"sound on a locked lane",
       {{"clipId", idOf(lockedSound.id)}, {"toSeconds", 5}},
       "Audio item is locked"},
      {"motion clip on a locked track",
       {{"clipId", idOf(lockedTitle.id)}, {"toSeconds", 5}},
       "Motion clip is locked"},
  };
  Harness h;
  h.load(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run("move_clip", c.input), (QJsonObject{{"error", c.error}}));
  }
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(MoveClip, SoundsAndMotionClipsIgnoreStrictAndSayWhatMovedAlong) {
  ProjectState s;
  VideoClip picture = video(0, 4);
  AudioClip partner = sound(0, 4);
  linkPair(picture, partner);
  AudioClip blocker = sound(10, 4);
  MotionClip title = motion(0, 2, 1);
  s.clips = {picture};
  s.audio = {partner, blocker};
  s.motions = {title, motion(5, 2, 1)};
  Harness h;
  h.load(s);

  const QJsonObject soundMove =
      h.run("move_clip", {{"clipId", idOf(partner.id)}, {"toSeconds", 11}, {"strict", true}});
  EXPECT_EQ(soundMove, (QJsonObject{{"ok", true},
                                    {"timelineStart", 14},
                                    {"track", "A1"},
                                    {"clampedBy", 3},
                                    {"note",
                                     "Clamped 3.0s from the requested 11.0s — the spot was "
                                     "occupied. Its linked picture moved with it; "
                                     "unlink_clip first to move the sound alone."}}));
  EXPECT_EQ(findClip(h.store.state(), picture.id)->timelineStart, 14);

  const QJsonObject linkedOnly =
      h.run("move_clip", {{"clipId", idOf(partner.id)}, {"toSeconds", 20}});
  EXPECT_EQ(linkedOnly.value("note").toString(),
            "Its linked picture moved with it; unlink_clip first to move the sound alone.");

  // A motion move reports no clamp, whatever the distance.
  const QJsonObject motionMove =
      h.run("move_clip", {{"clipId", idOf(title.id)}, {"toSeconds", 5.5}, {"strict", true}});
  EXPECT_EQ(motionMove, (QJsonObject{{"ok", true}, {"timelineStart", 7}, {"track", "V2"}}));
  EXPECT_EQ(h.undoSteps(), 3);
}

TEST(SeparateAudio, PutsTheSoundOnAnOpenLaneLinkedToTheMutedClip) {
  struct Case {
    const char* name;
    QList<AudioClip> sounds;
    QSet<qint64> lockedAudio;
    qint64 lane;
  };
  const Case cases[] = {
      {"A1 free", {}, {}, 0},
      {"A1 plays something there", {sound(2, 3, 0)}, {}, 1},
      {"A1 locked", {}, {0}, 1},
      {"A1 busy only after", {sound(4, 3, 0)}, {}, 0},
      {"every lane but A8 busy",
       {sound(1, 2, 0), sound(1, 2, 1), sound(1, 2, 2), sound(1, 2, 3), sound(1, 2, 4),
        sound(1, 2, 5), sound(1, 2, 6)},
       {},
       7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s;
    VideoClip clip = video(0, 4);
    clip.volume = 0.5;
    s.clips = {clip};
    s.audio = c.sounds;
    s.lockedAudioTracks = c.lockedAudio;
    h.load(s);
    EXPECT_EQ(h.run("separate_audio", {{"clipId", idOf(clip.id)}}), (QJsonObject{{"ok", true}}));
    const ProjectState& after = h.store.state();
    ASSERT_EQ(after.audio.size(), c.sounds.size() + 1);
    const AudioClip& separated = after.audio.last();
    const VideoClip* muted = findClip(after, clip.id);
    EXPECT_TRUE(muted->isMuted);
    EXPECT_TRUE(muted->linkID && muted->linkID == separated.linkID);
    EXPECT_EQ(separated.track, c.lane);
    EXPECT_EQ(separated.timelineStart, 0);
    EXPECT_EQ(separated.sourceStart, clip.sourceStart);
    EXPECT_EQ(separated.sourceDuration, clip.sourceDuration);
    EXPECT_EQ(separated.volume, 0.5);
    EXPECT_GT(after.audioTrackCount, c.lane);
    EXPECT_EQ(h.undoSteps(), 1);
    EXPECT_TRUE(TimelineLint::report(after).value("violations").toArray().isEmpty());
  }
}

TEST(SeparateAudio, RefusesWhatWouldLoseSyncOrOverlap) {
  ProjectState s;
  VideoClip sped = video(0, 4, 0, 2);
  VideoClip muted = video(4, 2);
  muted.isMuted = true;
  VideoClip locked = video(0, 2, 1);
  VideoClip crowded = video(20, 2);
  s.clips = {sped, muted, locked, crowded};
  for (int lane = 0; lane < 8; ++lane) s.audio.append(sound(20, 2, lane));
  s.lockedVideoTracks = {1};
  struct Case {
    const char* name;
    QJsonObject input;
    QString errorStart;
  };
  const Case cases[] = {
      {"no id", {}, "clipId required"},
      {"unknown id", {{"clipId", idOf(QUuid::createUuid())}}, "Clip not found or already muted"},
      {"a sound's id", {{"clipId", idOf(s.audio.at(0).id)}}, "Clip not found or already muted"},
      {"already muted", {{"clipId", idOf(muted.id)}}, "Clip not found or already muted"},
      {"locked track", {{"clipId", idOf(locked.id)}}, "Clip not found or already muted"},
      {"not at normal speed",
       {{"clipId", idOf(sped.id)}},
       "That clip does not play at normal speed"},
      {"no open lane", {{"clipId", idOf(crowded.id)}}, "No unlocked audio track is free"},
  };
  Harness h;
  h.load(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject r = h.run("separate_audio", c.input);
    EXPECT_EQ(r.keys(), QStringList{"error"});
    EXPECT_TRUE(errorOf(r).startsWith(c.errorStart)) << errorOf(r).toStdString();
  }
  EXPECT_EQ(h.store.state(), s);
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(SeparateAudio, TwiceOnOneClipRefusesTheSecondTime) {
  Harness h;
  ProjectState s;
  const VideoClip clip = video(0, 3);
  s.clips = {clip};
  h.load(s);
  EXPECT_TRUE(h.run("separate_audio", {{"clipId", idOf(clip.id)}}).value("ok").toBool());
  EXPECT_EQ(h.run("separate_audio", {{"clipId", idOf(clip.id)}}),
            (QJsonObject{{"error", "Clip not found or already muted"}}));
  EXPECT_EQ(h.undoSteps(), 1);
}

TEST(LinkTools, LinkAndUnlinkPairs) {
  ProjectState s;
  VideoClip picture = video(0, 3);
  AudioClip partner = sound(0, 3);
  linkPair(picture, partner);
  AudioClip other = sound(0, 3, 1);
  const VideoClip loner = video(3, 3);
  s.clips = {picture, loner};
  s.audio = {partner, other};
  Harness h;
  h.load(s);

  struct Case {
    const char* name;
    const char* tool;
    QJsonObject input;
    QJsonObject result;
  };
  const QJsonObject linked{{"ok", true},
                           {"note", "Linked: they now select, move, split, and delete together."}};
  const QJsonObject unlinked{{"ok", true},
                             {"note", "The pair now moves, splits, and deletes independently."}};
  const Case cases[] = {
      {"link needs both",
       "link_clips",
       {{"videoClipId", idOf(picture.id)}},
       {{"error", "videoClipId and audioItemId required"}}},
      {"link ids of the wrong kinds",
       "link_clips",
       {{"videoClipId", idOf(partner.id)}, {"audioItemId", idOf(picture.id)}},
       {{"error", "Video clip or audio item not found"}}},
      {"unlink needs an id", "unlink_clip", {{"clipId", 5}}, {{"error", "clipId required"}}},
      {"unlink an unlinked clip",
       "unlink_clip",
       {{"clipId", idOf(loner.id)}},
       {{"error", "That item isn't linked to anything"}}},
      {"link a linked picture to another sound",
       "link_clips",
       {{"videoClipId", idOf(picture.id)}, {"audioItemId", idOf(other.id)}},
       linked},
      {"the old partner is alone now",
       "unlink_clip",
       {{"clipId", idOf(partner.id)}},
       {{"error", "That item isn't linked to anything"}}},
      {"unlink from the sound's side", "unlink_clip", {{"clipId", idOf(other.id)}}, unlinked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.run(c.tool, c.input), c.result);
  }
  const ProjectState& after = h.store.state();
  EXPECT_FALSE(findClip(after, picture.id)->linkID);
  EXPECT_FALSE(findAudio(after, other.id)->linkID);
  EXPECT_EQ(findAudio(after, partner.id)->linkID, partner.linkID);  // kept, now orphaned
  EXPECT_EQ(h.undoSteps(), 2);
}

}  // namespace
