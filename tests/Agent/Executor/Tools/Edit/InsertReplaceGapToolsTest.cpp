// Inserting library media with and without a ripple, replacing the sound
// under a clip, and closing the gaps of the primary track.

#include "Agent/Executor/Tools/EditToolFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace tooltest;

struct Insert : EditToolTest {
  MediaAsset shot = asset("shot.mov", 20);
  MediaAsset other = asset("other.mov", 4.5);
  MediaAsset song = asset("song.wav", 60, false);
  VideoClip first = clip(0, 10);
  VideoClip second = clip(10, 5, 0, "b.mov");
  AudioClip bed = sound(10, 5, 0, "m.wav");
  Marker marker;
  ProjectState base;

  void SetUp() override {
    EditToolTest::SetUp();
    marker.time = 12;
    ProjectState s;
    s.library = {shot, other, song};
    s.clips = {first, second};
    s.audio = {bed};
    s.markers = {marker};
    base = s;
    load(s);
  }
  static QJsonObject item(const MediaAsset& m, QJsonObject extra = {}) {
    extra.insert("mediaId", idOf(m.id));
    return extra;
  }
};

TEST_F(Insert, OpensTheGapAndLaysTheItemsBackToBack) {
  const QJsonObject result = run(
      "insert_at",
      {{"atSeconds", 10}, {"items", QJsonArray{item(shot, {{"durationSec", 3}}), item(other)}}});
  EXPECT_EQ(result["openedSec"].toDouble(), 7.5);
  EXPECT_EQ(result["note"],
            QJsonValue("Gap opened at 10.0s and 2 clip(s) laid down; everything after moved right "
                       "by 7.5s."));
  const QJsonArray placed = result["placed"].toArray();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(placed[0]["timelineStart"].toDouble(), 10);
  EXPECT_EQ(placed[0]["timelineEnd"].toDouble(), 13);
  EXPECT_EQ(placed[1]["timelineStart"].toDouble(), 13);
  EXPECT_EQ(placed[1]["timelineEnd"].toDouble(), 17.5);
  EXPECT_EQ(clipWith(second.id).timelineStart, 17.5);
  EXPECT_EQ(soundWith(bed.id).timelineStart, 17.5);
  EXPECT_EQ(doc().markers[0].time, 19.5);
  EXPECT_EQ(doc().clips.size(), 4);
  EXPECT_EQ(undoSteps(), 1);
  store.undo();
  EXPECT_EQ(doc().clips.size(), 2);
  EXPECT_EQ(clipWith(second.id).timelineStart, 10);
}

TEST_F(Insert, RefusalsLeaveTheDocumentAsItWas) {
  struct Case {
    const char* name;
    QJsonObject input;
    QJsonObject expected;
  } cases[] = {
      {"inside a clip",
       {{"atSeconds", 5}, {"items", QJsonArray{item(shot)}}},
       {{"error", "shot.mov could not land at 5.0s — that spot is occupied."},
        {"note", "Nothing was changed."}}},
      {"no ripple onto occupied time",
       {{"atSeconds", 10}, {"ripple", false}, {"items", QJsonArray{item(shot)}}},
       {{"error", "shot.mov could not land at 10.0s — that spot is occupied."},
        {"note", "Nothing was changed."}}},
      {"negative time",
       {{"atSeconds", -0.01}, {"track", 1}, {"items", QJsonArray{item(shot)}}},
       {{"error", "shot.mov could not land at -0.01s — that spot is occupied."},
        {"note", "Nothing was changed."}}},
      {"second item unknown",
       {{"atSeconds", 10}, {"items", QJsonArray{item(shot), QJsonObject{{"mediaId", "nope"}}}}},
       err("No library asset with id nope")},
      {"no media id",
       {{"atSeconds", 10}, {"items", QJsonArray{QJsonObject{}}}},
       err("No library asset with id ?")},
      {"lower-case id",
       {{"atSeconds", 10},
        {"items", QJsonArray{QJsonObject{{"mediaId", idOf(shot.id).toLower()}}}}},
       err("No library asset with id " + idOf(shot.id).toLower())},
      {"sound only",
       {{"atSeconds", 10}, {"items", QJsonArray{item(song)}}},
       err("song.wav has no video — place sounds with add_media_to_timeline")},
      {"an element that is no object",
       {{"atSeconds", 10}, {"items", QJsonArray{item(shot), 3}}},
       err("items required: [{mediaId, sourceStartSec, durationSec}]")},
      {"no time", {{"items", QJsonArray{item(shot)}}}, err("atSeconds required")},
  };
  const ProjectState before = doc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("insert_at", c.input), c.expected);
    EXPECT_EQ(doc(), before);
    EXPECT_EQ(undoSteps(), 0);
  }
  ProjectState locked = before;
  locked.lockedVideoTracks = {1};
  load(locked);
  EXPECT_EQ(run("insert_at", {{"atSeconds", 30}, {"track", 1}, {"items", QJsonArray{item(shot)}}}),
            err("Track V2 is locked"));
}

TEST_F(Insert, WithoutRippleNothingMovesAndTheResultSaysSo) {
  const QJsonObject result =
      run("insert_at", {{"atSeconds", 20}, {"ripple", false}, {"items", QJsonArray{item(other)}}});
  EXPECT_EQ(result["openedSec"].toDouble(), 0);
  EXPECT_FALSE(result["note"].toString().contains("moved right"))
      << result["note"].toString().toStdString();
  EXPECT_EQ(clipWith(second.id).timelineStart, 10);
  EXPECT_EQ(doc().markers[0].time, 12);
}

TEST_F(Insert, SourceRangeAndTrackAreClamped) {
  struct Case {
    const char* name;
    QJsonObject item;
    QJsonValue track;
    double sourceStart, duration;
    qint64 landedTrack;
  } cases[] = {
      {"start beyond the media uses its last 0.1 s", {{"sourceStartSec", 50}}, 2, 19.9, 0.1, 2},
      {"a zero length becomes 0.1 s", {{"durationSec", 0}}, 2, 0, 0.1, 2},
      {"too long is what is left", {{"sourceStartSec", 15}, {"durationSec", 9}}, 2, 15, 5, 2},
      {"track 12 is track 7 and raises the track count", {}, 12, 0, 20, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(base);
    const QJsonObject result =
        run("insert_at",
            {{"atSeconds", 40}, {"track", c.track}, {"items", QJsonArray{item(shot, c.item)}}});
    const QUuid id = QUuid::fromString(result["placed"][0]["clipId"].toString());
    const VideoClip& laid = clipWith(id);
    EXPECT_NEAR(laid.sourceStart, c.sourceStart, 1e-9);
    EXPECT_NEAR(laid.sourceDuration, c.duration, 1e-9);
    EXPECT_EQ(laid.track, c.landedTrack);
    EXPECT_GE(doc().videoTrackCount, c.landedTrack + 1);
  }
}

struct Replace : EditToolTest {
  VideoClip picture = clip(2, 4);
  AudioClip original = sound(2, 4);
  MediaAsset voice = asset("voice.wav", 30, false);

  void SetUp() override {
    EditToolTest::SetUp();
    picture.speed = 2;  // 2 s on the timeline
    picture.linkID = original.linkID = QUuid::createUuid();
    ProjectState s;
    s.library = {voice};
    s.clips = {picture};
    s.audio = {original};
    load(s);
  }
};

TEST_F(Replace, MutesTheOldSoundAndLinksTheNewOneInOneStep) {
  const QJsonObject result = run(
      "replace_audio", {{"clipId", idOf(picture.id)}, {"mediaId", idOf(voice.id)}, {"gainDb", 90}});
  EXPECT_EQ(result["note"], QJsonValue("Replacement placed under a.mov and linked; the original "
                                       "sound is muted, not deleted."));
  const AudioClip& added = soundWith(QUuid::fromString(result["audioItemId"].toString()));
  EXPECT_EQ(added.sourceURL, voice.url);
  EXPECT_EQ(added.name, QStringLiteral("voice"));
  EXPECT_EQ(added.timelineStart, 2);
  EXPECT_EQ(added.sourceDuration, 2);
  EXPECT_EQ(added.gainDb, 40);
  EXPECT_EQ(added.linkID, picture.linkID);
  EXPECT_EQ(added.track, 1);  // A1 holds the original over the span
  EXPECT_TRUE(clipWith(picture.id).isMuted);
  EXPECT_TRUE(soundWith(original.id).isMuted);
  EXPECT_EQ(soundWith(original.id).volume, 0);
  EXPECT_EQ(undoSteps(), 1);
  store.undo();
  EXPECT_EQ(doc().audio.toList(), QList<AudioClip>{original});
  EXPECT_FALSE(clipWith(picture.id).isMuted);
}

TEST_F(Replace, FindsTheReplacementByLibraryIdThenPath) {
  QTemporaryDir dir(QDir::homePath() + "/qor-replace-XXXXXX");  // where the read rule allows
  const QString path = dir.filePath("take2.wav");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
  f.close();
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;  // empty: placed
    QUrl source;
  } cases[] = {
      {"library id wins over a path", {{"mediaId", idOf(voice.id)}, {"path", path}}, {}, voice.url},
      {"unknown library id falls back to the path",
       {{"mediaId", "nope"}, {"path", path}},
       {},
       QUrl::fromLocalFile(path)},
      {"a path to nothing",
       {{"path", dir.filePath("gone.wav")}},
       "No file at " + dir.filePath("gone.wav"),
       {}},
      {"neither", {{"mediaId", "nope"}}, "Pass path or mediaId for the replacement", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonObject input = c.input;
    input.insert("clipId", idOf(picture.id));
    const QJsonObject result = run("replace_audio", input);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(result, err(c.error));
      continue;
    }
    EXPECT_EQ(soundWith(QUuid::fromString(result["audioItemId"].toString())).sourceURL, c.source);
  }
  EXPECT_EQ(run("replace_audio", {{"clipId", idOf(picture.id).toLower()}, {"path", path}}),
            err("clipId not found"));
}

TEST_F(EditToolTest, ReplaceOnAnUnlinkedClipGivesItANewLinkAndUsesA8WhenAllLanesAreBusy) {
  VideoClip v = clip(0, 5);
  ProjectState s;
  s.library = {asset("voice.wav", 30, false)};
  s.clips = {v};
  for (qint64 lane = 0; lane < 8; ++lane) s.audio.append(sound(0, 10, lane, "busy.wav"));
  load(s);
  const QJsonObject result =
      run("replace_audio",
          {{"clipId", idOf(v.id)}, {"mediaId", idOf(s.library[0].id)}, {"gainDb", -100}});
  const AudioClip& added = soundWith(QUuid::fromString(result["audioItemId"].toString()));
  EXPECT_EQ(added.track, 7);
  EXPECT_EQ(added.gainDb, -60);
  ASSERT_TRUE(clipWith(v.id).linkID);
  EXPECT_EQ(added.linkID, clipWith(v.id).linkID);
  for (const AudioClip& a : doc().audio) {
    if (a.id != added.id) {
      EXPECT_FALSE(a.isMuted);
    }
  }
}

TEST_F(EditToolTest, CloseGapsPacksOnlyTheUnlockedPrimaryTrack) {
  ProjectState s;
  s.clips = {clip(0, 2), clip(5, 2), clip(6, 3), clip(4, 1, 1)};
  load(s);
  EXPECT_EQ(run("close_gaps", {}),
            (QJsonObject{{"ok", true},
                         {"gapsClosed", 1},
                         {"gapsRemaining", 0},
                         {"totalDurationSeconds", 7},
                         {"note", "Primary track packed; linked audio followed."}}));
  QList<double> starts;
  for (const VideoClip& c : DocumentQueries::clipsOnTrack(doc(), 0)) starts.append(c.timelineStart);
  EXPECT_EQ(starts, (QList<double>{0, 2, 4}));
  EXPECT_EQ(DocumentQueries::clipsOnTrack(doc(), 1)[0].timelineStart, 4);
  EXPECT_EQ(undoSteps(), 1);
  run("close_gaps", {});  // packed already: nothing to record
  EXPECT_EQ(undoSteps(), 1);

  ProjectState locked = s;
  locked.lockedVideoTracks = {0};
  load(locked);
  EXPECT_TRUE(run("close_gaps", {})["error"].toString().startsWith("V1 is locked"));
  EXPECT_EQ(doc(), locked);
}

}  // namespace
