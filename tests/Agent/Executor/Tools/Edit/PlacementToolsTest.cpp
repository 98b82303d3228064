// "get_media_library" and "add_media_to_timeline".

#include "Agent/Executor/Tools/Edit/PlacementTools.h"
#include "Agent/Executor/Tools/Support/EditToolServices.h"
#include "Engine/Footage/FootageNotes.h"

#include "Agent/Executor/Tools/ToolHarness.h"
#include "support/RecordBuilders.h"

namespace {

using namespace tooltest;

MediaAsset asset(const QString& name, double duration, bool video = true, bool audio = true,
                 bool image = false) {
  MediaAsset a =
      RecordBuilders::mediaAsset(RecordBuilders::mediaUrl(name), duration, video, audio, name);
  a.isImage = image;
  return a;
}

ProjectState withLibrary(QList<MediaAsset> library) {
  ProjectState s;
  s.library = std::move(library);
  return s;
}

QStringList names(const QJsonObject& page) {
  QStringList out;
  for (const QJsonValue& v : page.value("assets").toArray())
    out.append(v.toObject().value("name").toString());
  return out;
}

TEST(GetMediaLibrary, PagesWithClampedOffsetAndLimit) {
  QList<MediaAsset> library;
  for (int i = 0; i < 120; ++i) library.append(asset(QString::number(i), 1));
  struct Case {
    const char* name;
    QJsonObject input;
    qsizetype entries;
    QString first;
    qint64 offset;
    QString note;  // empty: none
  };
  const QString more = QStringLiteral("More rows exist — call again with offset: ");
  const Case cases[] = {
      {"defaults", {}, 50, "0", 0, more + "50."},
      {"last page", {{"offset", 100}}, 20, "100", 100, {}},
      {"offset plus limit reaches the total", {{"offset", 70}, {"limit", 50}}, 50, "70", 70, {}},
      {"limit 0 is one row", {{"limit", 0}}, 1, "0", 0, more + "1."},
      {"limit 500 is 50 rows", {{"limit", 500}}, 50, "0", 0, more + "50."},
      {"negative offset is 0", {{"offset", -3}, {"limit", 10}}, 10, "0", 0, more + "10."},
      {"offset past the end", {{"offset", 500}}, 0, "", 500, {}},
      {"huge offset", {{"offset", 9.0e18}}, 0, "", qint64(9.0e18), {}},
      {"numeric text is absent", {{"offset", "100"}}, 50, "0", 0, more + "50."},
  };
  Harness h;
  h.load(withLibrary(library));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject page = h.run("get_media_library", c.input);
    EXPECT_EQ(page.value("total").toInteger(), 120);
    EXPECT_EQ(page.value("offset").toInteger(), c.offset);
    EXPECT_EQ(names(page).size(), c.entries);
    if (c.entries) {
      EXPECT_EQ(names(page).first(), c.first);
    }
    EXPECT_EQ(page.value("note").toString(), c.note);
    EXPECT_EQ(page.contains("note"), !c.note.isEmpty());
  }
  EXPECT_EQ(h.undoSteps(), 0);
}

TEST(GetMediaLibrary, FiltersByKindExactly) {
  Harness h;
  h.load(withLibrary({asset("film", 5), asset("song", 5, false, true),
                      asset("logo", 0, false, false, true), asset("silent", 5, true, false)}));
  struct Case {
    const char* filter;
    QStringList expected;
  };
  const Case cases[] = {
      {"video", {"film", "silent"}},
      {"audio", {"song"}},
      {"image", {"logo"}},
      {"Video", {"film", "song", "logo", "silent"}},
      {"", {"film", "song", "logo", "silent"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const QJsonObject page = h.run("get_media_library", {{"filter", c.filter}});
    EXPECT_EQ(names(page), c.expected);
    EXPECT_EQ(page.value("total").toInteger(), c.expected.size());
  }
}

TEST(GetMediaLibrary, EntriesCarryOnlyTheKeysTheirItemHas) {
  MediaAsset film = asset("film", 12.34567);
  film.width = 3840;
  film.height = 2160;
  film.fps = 29.97;
  film.bpm = 120.12345;
  MediaAsset song = asset("song", 3, false, true);
  MediaAsset logo = asset("logo", 0, false, false, true);
  logo.width = 512;  // no height: no resolution
  Harness h;
  h.load(withLibrary({film, song, logo}));
  // Notes: the film has notes with an intelligence record, the song notes
  // without one, the logo none.
  EditToolServices::Services& notes = h.tools().editCaches;
  notes.footageNote = [&](const QUrl& url) -> std::optional<EditToolServices::FootageNote> {
    if (url == film.url) return EditToolServices::FootageNote{7};
    if (url == song.url) return EditToolServices::FootageNote{};
    return std::nullopt;
  };

  const QJsonArray all = h.run("get_media_library").value("assets").toArray();
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0].toObject(), (QJsonObject{{"id", idOf(film.id)},
                                            {"name", "film"},
                                            {"durationSeconds", 12.346},
                                            {"resolution", "3840x2160"},
                                            {"fps", 29.97},
                                            {"bpm", 120.123},
                                            {"hasNotes", true},
                                            {"indexed", true},
                                            {"priority", 7}}));
  EXPECT_EQ(all[1].toObject(), (QJsonObject{{"id", idOf(song.id)},
                                            {"name", "song"},
                                            {"durationSeconds", 3},
                                            {"audioOnly", true},
                                            {"hasNotes", true}}));
  EXPECT_EQ(
      all[2].toObject(),
      (QJsonObject{
          {"id", idOf(logo.id)}, {"name", "logo"}, {"durationSeconds", 0}, {"isImage", true}}));

  EXPECT_EQ(names(h.run("get_media_library", {{"notesOnly", true}})),
            (QStringList{"film", "song"}));
}

TEST(GetMediaLibrary, NotesOnlyWithoutAnyNotesIsEmpty) {
  Harness h;
  h.load(withLibrary({asset("film", 5)}));
  const QJsonObject page = h.run("get_media_library", {{"notesOnly", true}});
  EXPECT_EQ(page.value("total").toInteger(), 0);
  EXPECT_TRUE(page.value("assets").toArray().isEmpty());
}

TEST(AddMediaToTimeline, UnknownOrMiswrittenIdsChangeNothing) {
  const MediaAsset film = asset("film", 10);
  Harness h;
  h.load(withLibrary({film}));
  const QJsonValue ids[] = {QJsonValue(), idOf(film.id).toLower(), QJsonValue(42),
                            idOf(QUuid::createUuid()), " " + idOf(film.id)};
  for (const QJsonValue& id : ids) {
    SCOPED_TRACE(id.toString().toStdString());
    QJsonObject input;
    if (!id.isUndefined()) input.insert("mediaId", id);
    EXPECT_EQ(h.run("add_media_to_timeline", input),
              (QJsonObject{{"error", "No library asset with that id"}}));
  }
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_TRUE(h.store.state().clips.isEmpty());
}

TEST(AddMediaToTimeline, APictureWithSoundLandsMutedWithItsSoundLinked) {
  const MediaAsset film = asset("film", 10);
  struct Case {
    const char* name;
    QList<AudioClip> sounds;
    QString lane;
  };
  const Case cases[] = {
      {"empty project", {}, "A1"},
      {"A1 busy", {sound(0, 3, 0)}, "A2"},
      {"A1 and A2 busy", {sound(9, 3, 0), sound(0, 20, 1)}, "A3"},
      {"A1 busy only after the clip", {sound(10, 3, 0)}, "A1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s = withLibrary({film});
    s.audio = c.sounds;
    h.load(s);
    const QJsonObject r = h.run("add_media_to_timeline", {{"mediaId", idOf(film.id)}});
    ASSERT_TRUE(r.value("ok").toBool()) << errorOf(r).toStdString();
    EXPECT_EQ(r.value("timelineStart").toDouble(), 0);
    EXPECT_EQ(r.value("timelineEnd").toDouble(), 10);
    EXPECT_EQ(r.value("note").toString(), "Audio placed on " + c.lane + ", linked to the video.");
    const ProjectState& after = h.store.state();
    const VideoClip* clip = findClip(after, QUuid(r.value("clipId").toString()));
    const AudioClip* linked = findAudio(after, QUuid(r.value("linkedAudioItemId").toString()));
    ASSERT_TRUE(clip && linked);
    EXPECT_TRUE(clip->isMuted);
    EXPECT_TRUE(clip->linkID && clip->linkID == linked->linkID);
    EXPECT_EQ(ToolOutput::audioTrackLabel(linked->track), c.lane);
    EXPECT_EQ(linked->timelineStart, clip->timelineStart);
    EXPECT_EQ(linked->sourceDuration, clip->sourceDuration);
    EXPECT_GT(after.audioTrackCount, linked->track);
    EXPECT_EQ(h.undoSteps(), 1);
    EXPECT_TRUE(TimelineLint::report(after).value("ok").toBool());
  }
}

TEST(AddMediaToTimeline, ASoundWithNoOpenLaneStaysInTheClip) {
  const MediaAsset film = asset("film", 10);
  struct Case {
    const char* name;
    QSet<qint64> locked;
    QList<AudioClip> sounds;
  };
  QList<AudioClip> everyLaneBusy;
  for (int lane = 0; lane < 8; ++lane) everyLaneBusy.append(sound(0, 20, lane));
  QList<AudioClip> sevenBusy = everyLaneBusy.mid(0, 7);
  const Case cases[] = {
      {"every lane locked", {0, 1, 2, 3, 4, 5, 6, 7}, {}},
      {"busy lanes, the last one locked", {7}, sevenBusy},
      {"every lane busy", {}, everyLaneBusy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s = withLibrary({film});
    s.lockedAudioTracks = c.locked;
    s.audio = c.sounds;
    h.load(s);
    const QJsonObject r = h.run("add_media_to_timeline", {{"mediaId", idOf(film.id)}});
    ASSERT_TRUE(r.value("ok").toBool());
    EXPECT_FALSE(r.contains("linkedAudioItemId"));
    EXPECT_TRUE(r.value("note").toString().startsWith("No unlocked audio track is free"));
    const VideoClip* clip = findClip(h.store.state(), QUuid(r.value("clipId").toString()));
    ASSERT_TRUE(clip);
    EXPECT_FALSE(clip->isMuted);
    EXPECT_FALSE(clip->linkID);
    EXPECT_EQ(h.store.state().audio, s.audio);
  }
}

TEST(AddMediaToTimeline, ReportsWhereTheMagneticTrackPackedTheClip) {
  const MediaAsset film = asset("film", 10);
  Harness h;
  ProjectState s = withLibrary({film});
  s.clips = {video(0, 5)};
  h.load(s);
  h.magnetic = true;
  const QJsonObject r =
      h.run("add_media_to_timeline", {{"mediaId", idOf(film.id)}, {"atSeconds", 20}});
  EXPECT_EQ(r.value("timelineStart").toDouble(), 5);
  EXPECT_EQ(r.value("timelineEnd").toDouble(), 15);
  const VideoClip* clip = findClip(h.store.state(), QUuid(r.value("clipId").toString()));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->timelineStart, 5);
  const AudioClip* linked =
      findAudio(h.store.state(), QUuid(r.value("linkedAudioItemId").toString()));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->timelineStart, 5);
}

TEST(AddMediaToTimeline, ClampsRangesTracksAndStarts) {
  const MediaAsset film = asset("film", 10, true, false);
  struct Case {
    const char* name;
    QJsonObject input;
    QList<VideoClip> existing;
    double sourceStart, sourceDuration, start;
    qint64 track;
  };
  const Case cases[] = {
      {"defaults", {}, {}, 0, 10, 0, 0},
      {"start past the end of the file", {{"sourceStartSec", 99}}, {}, 9.9, 0.1, 0, 0},
      {"zero length uses 0.1 s", {{"sourceDurationSec", 0}}, {}, 0, 0.1, 0, 0},
      {"range within the file", {{"sourceStartSec", 2}, {"sourceDurationSec", 3}}, {}, 2, 3, 0, 0},
      {"length past the file", {{"sourceStartSec", 8}, {"sourceDurationSec", 30}}, {}, 8, 2, 0, 0},
      {"negative start", {{"sourceStartSec", -4}}, {}, 0, 10, 0, 0},
      {"default start is the end of the track",
       {{"sourceDurationSec", 1}},
       {video(0, 7)},
       0,
       1,
       7,
       0},
      {"fits before the span and that is nearer",
       {{"sourceDurationSec", 1}, {"atSeconds", 5}},
       {video(3, 7)},
       0,
       1,
       2,
       0},
      {"does not fit before the span",
       {{"sourceDurationSec", 4}, {"atSeconds", 5}},
       {video(3, 7)},
       0,
       4,
       10,
       0},
      {"negative time", {{"atSeconds", -5}}, {}, 0, 10, 0, 0},
      {"track 9 is V8", {{"track", 9}}, {}, 0, 10, 0, 7},
      {"track -2 is V1", {{"track", -2}}, {}, 0, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s = withLibrary({film});
    s.clips = c.existing;
    h.load(s);
    QJsonObject input = c.input;
    input.insert("mediaId", idOf(film.id));
    const QJsonObject r = h.run("add_media_to_timeline", input);
    const VideoClip* clip = findClip(h.store.state(), QUuid(r.value("clipId").toString()));
    ASSERT_TRUE(clip) << errorOf(r).toStdString();
    EXPECT_NEAR(clip->sourceStart, c.sourceStart, 1e-9);
    EXPECT_NEAR(clip->sourceDuration, c.sourceDuration, 1e-9);
    EXPECT_NEAR(clip->timelineStart, c.start, 1e-9);
    EXPECT_EQ(clip->track, c.track);
    EXPECT_GT(h.store.state().videoTrackCount, c.track);
    EXPECT_FALSE(clip->isMuted);  // no sound in the file: nothing to link
    EXPECT_FALSE(r.contains("note"));
  }
}

TEST(AddMediaToTimeline, SoundsGoToAFreeLaneAfterThePicture) {
  const MediaAsset song = asset("song", 6, false, true);
  struct Case {
    const char* name;
    QJsonObject input;
    QList<AudioClip> sounds;
    QSet<qint64> lockedAudio;
    QString result;  // the note, or the error
    double start;
  };
  const Case cases[] = {
      {"after V1", {}, {}, {}, "Sound placed on its own audio lane A1 at 8.0s.", 8},
      {"asked lane busy",
       {{"track", 2}, {"atSeconds", 1}},
       {sound(0, 4, 2)},
       {},
       "Sound placed on its own audio lane A4 at 1.0s.",
       1},
      {"locked lanes are skipped",
       {{"atSeconds", 0}},
       {},
       {0, 1},
       "Sound placed on its own audio lane A3 at 0.0s.",
       0},
      {"no lane left",
       {{"atSeconds", 0}},
       {},
       {0, 1, 2, 3, 4, 5, 6, 7},
       "No open audio lane for this sound: every lane from A1 to A8 is locked or holds sound "
       "between 0.0s and 6.0s. Nothing was placed.",
       -1},
      {"every lane busy from the asked one",
       {{"track", 6}, {"atSeconds", 2}},
       {sound(0, 4, 6), sound(3, 4, 7)},
       {},
       "No open audio lane for this sound: every lane from A7 to A8 is locked or holds sound "
       "between 2.0s and 8.0s. Nothing was placed.",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s = withLibrary({song});
    s.clips = {video(0, 8)};
    s.lockedVideoTracks = {0};  // a locked V1 does not stop a sound
    s.audio = c.sounds;
    s.lockedAudioTracks = c.lockedAudio;
    h.load(s);
    QJsonObject input = c.input;
    input.insert("mediaId", idOf(song.id));
    const QJsonObject r = h.run("add_media_to_timeline", input);
    if (c.start < 0) {
      EXPECT_EQ(r, (QJsonObject{{"error", c.result}}));
      EXPECT_EQ(h.undoSteps(), 0);
      continue;
    }
    EXPECT_EQ(r.value("note").toString(), c.result);
    const AudioClip* placed = findAudio(h.store.state(), QUuid(r.value("audioItemId").toString()));
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->timelineStart, c.start);
    EXPECT_FALSE(placed->linkID);
    EXPECT_EQ(h.undoSteps(), 1);
  }
}

TEST(AddMediaToTimeline, StillsBecomeOverlayMotionClips) {
  const MediaAsset logo = asset("logo", 0, false, false, true);
  struct Case {
    const char* name;
    QJsonObject input;
    QList<VideoClip> clips;
    double duration, start;
    QString track;
  };
  const Case cases[] = {
      {"defaults: 4 s at the playhead on the top track", {}, {}, 4, 3, "V2"},
      {"at least half a second", {{"sourceDurationSec", 0.2}}, {}, 0.5, 3, "V2"},
      {"the top track busy there", {{"atSeconds", 1}}, {video(0, 10, 1)}, 4, 1, "V3"},
      {"asked track", {{"track", 0}, {"atSeconds", 20}}, {video(0, 10, 0)}, 4, 20, "V1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    ProjectState s = withLibrary({logo});
    s.clips = c.clips;
    h.load(s);
    h.playback.seek(3);
    QJsonObject input = c.input;
    input.insert("mediaId", idOf(logo.id));
    const QJsonObject r = h.run("add_media_to_timeline", input);
    ASSERT_TRUE(r.value("ok").toBool()) << errorOf(r).toStdString();
    EXPECT_EQ(r.value("track").toString(), c.track);
    EXPECT_EQ(r.value("timelineStart").toDouble(), c.start);
    EXPECT_EQ(r.value("note").toString(),
              "Images become overlay motion clips (centered, 35% width, " +
                  ToolOutput::decimalText(c.duration) +
                  "s). Reposition/animate with update_motion_clip using this clipId.");
    const MotionClip* m = findMotion(h.store.state(), QUuid(r.value("clipId").toString()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->spec.durationSeconds, c.duration);
    ASSERT_EQ(m->spec.layers.size(), 1);
    EXPECT_EQ(m->spec.layers[0].kind, MotionLayer::Kind::image);
    EXPECT_EQ(m->spec.layers[0].assetId, idOf(logo.id));
    EXPECT_EQ(m->spec.layers[0].sizeRel, 0.35);
    EXPECT_EQ(h.undoSteps(), 1);
  }
}

TEST(AddMediaToTimeline, ALockedTrackRefusesOnlyWhatWouldLandOnIt) {
  const MediaAsset film = asset("film", 5);
  const MediaAsset logo = asset("logo", 0, false, false, true);
  Harness h;
  ProjectState s = withLibrary({film, logo});
  s.lockedVideoTracks = {0};
  h.load(s);
  EXPECT_EQ(h.run("add_media_to_timeline", {{"mediaId", idOf(film.id)}}),
            (QJsonObject{{"error", "Track V1 is locked"}}));
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_TRUE(h.run("add_media_to_timeline", {{"mediaId", idOf(film.id)}, {"track", 1}})
                  .value("ok")
                  .toBool());
  EXPECT_TRUE(h.run("add_media_to_timeline", {{"mediaId", idOf(logo.id)}, {"track", 0}})
                  .value("ok")
                  .toBool());
  EXPECT_EQ(h.undoSteps(), 2);
}

TEST(FreeVideoTrack, SkipsLockedAndBusyTracksWithoutTolerance) {
  ProjectState s;
  s.clips = {video(0, 10, 0), video(5, 5, 1)};
  s.motions = {motion(0, 0.1, 2)};  // counts as 0.2 s
  s.lockedVideoTracks = {3};
  struct Case {
    const char* name;
    int from;
    double start, duration;
    int expected;
  };
  const Case cases[] = {
      {"free track 0 after its clip", 0, 10, 1, 0},
      {"busy 0, track 1 free before its clip", 0, 2, 3, 1},
      {"touching end to start is free", 1, 4, 1, 1},
      {"motion clip counted at 0.2 s", 2, 0.15, 1, 4},
      {"past the motion clip", 2, 0.2, 1, 2},
      {"locked track skipped", 3, 0, 1, 4},
      {"from 8 is 7", 8, 0, 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PlacementTools::freeVideoTrack(c.from, c.start, c.duration, s), c.expected);
  }
  ProjectState full;
  for (int t = 0; t < 8; ++t) full.clips.append(video(0, 10, t));
  EXPECT_EQ(PlacementTools::freeVideoTrack(0, 1, 1, full), 7);
}

}  // namespace

// The default services read the footage notes themselves: a file indexed
// into its notes shows as indexed with its priority, one with the agent's
// notes alone as having notes.
TEST(GetMediaLibrary, TheNotesOfIndexedFilesShowTheirPriority) {
  const MediaAsset indexed = asset("indexed-take", 5);
  const MediaAsset annotated = asset("annotated-take", 5);
  FootageNotes::Intelligence record;
  record.editingPriority = 5;
  FootageNotes::attach(record, indexed.url);
  FootageNotes::Notes mine;
  mine.summary = "the agent's notes";
  FootageNotes::write(mine, annotated.url);
  Harness h;
  h.load(withLibrary({indexed, annotated, asset("plain-take", 5)}));
  const QJsonArray all = h.run("get_media_library").value("assets").toArray();
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0].toObject().value("indexed"), true);
  EXPECT_EQ(all[0].toObject().value("priority"), 5);
  EXPECT_EQ(all[1].toObject().value("hasNotes"), true);
  EXPECT_FALSE(all[1].toObject().contains("indexed"));
  EXPECT_FALSE(all[2].toObject().contains("hasNotes"));
  EXPECT_EQ(names(h.run("get_media_library", {{"notesOnly", true}})),
            (QStringList{"indexed-take", "annotated-take"}));
}
