// "assemble_cut": the checks that refuse a call before anything changes,
// the speech guard's answers at each edge, mid-sentence and jump-cut
// reports, and the edit itself: V1 rebuilt or continued, linked sound on
// the first open lane, and one undo step that takes it all back. The
// timeline checker watches every document the store publishes.

#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/AssembleCutTool.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Engine/Edit/EditFixtures.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/Transcription.h"
#include "Platform/AtomicFile.h"

#include <QTemporaryDir>

#include <cmath>
#include <map>

namespace {

using namespace tooltest;
using EditFixtures::CheckEveryStep;
using EditFixtures::History;

QJsonObject span(const MediaAsset& a, double from, double to) {
  return {{"mediaId", idOf(a.id)}, {"sourceStartSec", from}, {"sourceEndSec", to}};
}
QJsonObject cut(QJsonArray spans, bool snap = false) {
  return {{"spans", spans}, {"snapToSpeech", snap}};
}
QJsonObject snapRecord(const char* edge, double requested, double landed) {
  return {{"edge", edge}, {"requested", requested}, {"landed", landed}};
}

struct AssembleCut : EditToolTest {
  MediaAsset film = asset("film.mov", 60);
  MediaAsset other = asset("other.mov", 30);
  MediaAsset music = asset("music.wav", 90, false);
  QList<double> asked;  // the times the speech guard was asked about, in order
  std::optional<CheckEveryStep> checker;

  // Loads `s` (with the fixture's library unless it has one) and watches it.
  void start(ProjectState s = {}, EditFixtures::Findings allowed = {}) {
    if (s.library.isEmpty()) s.library = {film, other, music};
    checker.reset();  // a load is not an edit
    load(s);
    checker.emplace(store, std::move(allowed));
  }
  // The speech guard answers from `answers` by requested time (to the
  // millisecond); any other time lies in a gap and stays.
  void speech(std::map<int, SoundAnalysisPort::SafeCut> answers) {
    soundAnswered().safeCut =
        [this, answers](double t, QUrl,
                        double maxShift) -> QCoro::Task<std::optional<SpeechGuard::SafeCut>> {
      EXPECT_EQ(maxShift, AssembleCutTool::kMaxSpeechShift);
      asked << t;
      const auto it = answers.find(int(std::lround(t * 1000)));
      if (it == answers.end()) co_return SpeechGuard::SafeCut{t, false, std::nullopt};
      co_return it->second;
    };
  }
  void noTranscripts() {
    soundAnswered().safeCut = [this](double t, QUrl,
                                     double) -> QCoro::Task<std::optional<SpeechGuard::SafeCut>> {
      asked << t;
      co_return std::nullopt;
    };
  }
  QList<VideoClip> onTrack(qint64 track) const {
    QList<VideoClip> out;
    for (const VideoClip& c : doc().clips)
      if (c.track == track) out << c;
    return out;
  }
};

TEST_F(AssembleCut, RefusedCallsNameTheirFaultAndChangeNothing) {
  ProjectState s;
  s.library = {film, other, music};
  s.clips = {clip(0, 5, 0, "film.mov")};
  start(s);
  store.mutate([](ProjectState& d) { d.frameRate = 25; });  // a history to keep
  speech({});

  QJsonArray tooMany;
  for (int i = 0; i < 101; ++i) tooMany << span(film, i * 0.5, i * 0.5 + 0.4);
  QJsonObject textTime = span(film, 1, 2);
  textTime["sourceStartSec"] = "3.5";
  QJsonObject noEnd = span(film, 1, 2);
  noEnd.remove("sourceEndSec");
  QJsonObject lowerId = span(film, 1, 2);
  lowerId["mediaId"] = idOf(film.id).toLower();

  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  const QString spansError = "spans (array of {mediaId, sourceStartSec, sourceEndSec}) required";
  const QList<Case> cases{
      {"no spans", {}, spansError},
      {"empty spans", {{"spans", QJsonArray{}}}, spansError},
      {"spans not a list", {{"spans", span(film, 1, 2)}}, spansError},
      {"a number among the spans", {{"spans", QJsonArray{span(film, 1, 2), 3}}}, spansError},
      {"101 spans",
       {{"spans", tooMany}},
       "Too many spans (max 100) \u2014 assemble in two calls with mode append"},
      {"mode with a capital",
       {{"spans", QJsonArray{span(film, 1, 2)}}, {"mode", "Replace"}},
       "mode must be \"replace\" or \"append\""},
      {"lower-case mediaId", cut({lowerId}), "Span 0: no library asset with that mediaId"},
      {"no mediaId", cut({span(film, 1, 2), QJsonObject{{"sourceStartSec", 1}}}),
       "Span 1: no library asset with that mediaId"},
      {"sound only", cut({span(music, 1, 2)}),
       "Span 0: music.wav has no video \u2014 place sounds with add_media_to_timeline"},
      {"time as text", cut({textTime}), "Span 0: sourceStartSec and sourceEndSec required"},
      {"no end", cut({span(film, 1, 2), noEnd}),
       "Span 1: sourceStartSec and sourceEndSec required"},
      {"start at the end", cut({span(film, 60, 61)}),
       "Span 0: under 0.15s (59.9-60.0s of film.mov)"},
      {"start past the end", cut({span(film, 75, 80)}),
       "Span 0: under 0.15s (59.9-60.0s of film.mov)"},
      {"short", cut({span(film, 3, 3.1)}), "Span 0: under 0.15s (3.0-3.1s of film.mov)"},
      {"backwards", cut({span(film, 4, 2)}), "Span 0: under 0.15s (4.0-2.0s of film.mov)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const History before(store);
    EXPECT_EQ(run("assemble_cut", c.input), err(c.error));
    EditFixtures::expectUntouched(store, before);
  }

  // V1 locked, checked before any span.
  store.mutate([](ProjectState& d) { d.lockedVideoTracks = {0}; });
  const History before(store);
  EXPECT_EQ(run("assemble_cut", cut({span(music, 1, 2)})),
            err("V1 is locked, so it rejects edits. Call set_track_lock {kind:'video', track:0, "
                "locked:false} to open it, then assemble \u2014 and tell the user you unlocked "
                "it."));
  EditFixtures::expectUntouched(store, before);
}

TEST_F(AssembleCut, EdgesCollapsingIntoOneGapRefuseTheWholeCut) {
  ProjectState s;
  s.clips = {clip(0, 5, 0, "film.mov")};
  start(s);
  // 20.0-20.3 sits inside one word; both edges land in the gap at 20.45.
  speech({{20000, {20.45, true, std::nullopt}}, {20300, {20.45, true, std::nullopt}}});
  const History before(store);
  EXPECT_EQ(run("assemble_cut", cut({span(film, 2, 6), span(film, 20, 20.3)}, true)),
            err("Span 1: after speech snapping it collapses below 0.15s \u2014 the range sits "
                "inside one word. Widen it."));
  EditFixtures::expectUntouched(store, before);
  EXPECT_EQ(asked, (QList<double>{2, 6, 20, 20.3}));
}

TEST_F(AssembleCut, EdgesMoveOutOfWordsAndNearTheFileEndsStay) {
  start();
  const QString farNote = QStringLiteral(
      "Cut was inside a word; nearest speech gap is 0.90s away and the cut moved there \u2014 "
      "re-check this edge");
  speech({{200, {0.12, true, std::nullopt}},
          {10000, {10.9, true, farNote}},
          {14000, {14.0004, false, std::nullopt}}});
  const QJsonObject out = run(
      "assemble_cut",
      cut({span(film, 0.03, 4), span(film, 0.2, 3), span(film, 10, 14), span(film, 50, 70)}, true));
  ASSERT_TRUE(out["ok"].toBool()) << out["error"].toString().toStdString();
  // 0.03 and the ends at the file's end (60, clamped from 70) are never asked.
  EXPECT_EQ(asked, (QList<double>{4, 0.2, 3, 10, 14, 50}));
  const QJsonArray items = out["spans"].toArray();
  EXPECT_EQ(items.at(0)["sourceStart"].toDouble(), 0.03);
  EXPECT_FALSE(items.at(0).toObject().contains("snappedToSpeech"));
  EXPECT_EQ(items.at(1)["snappedToSpeech"].toArray(), (QJsonArray{snapRecord("in", 0.2, 0.12)}));
  EXPECT_EQ(items.at(1)["sourceStart"].toDouble(), 0.12);
  EXPECT_FALSE(items.at(1).toObject().contains("notes"));
  // A move beyond 0.75 s still happens and carries the guard's note; an
  // answer that did not move records no edge.
  EXPECT_EQ(items.at(2)["snappedToSpeech"].toArray(), (QJsonArray{snapRecord("in", 10, 10.9)}));
  EXPECT_EQ(items.at(2)["notes"].toArray(), QJsonArray{farNote});
  EXPECT_EQ(items.at(2)["sourceEnd"].toDouble(), 14);
  EXPECT_EQ(items.at(3)["sourceEnd"].toDouble(), 60);

  // Clips butt at the landed lengths.
  const QList<VideoClip> v1 = onTrack(0);
  ASSERT_EQ(v1.size(), 4);
  EXPECT_DOUBLE_EQ(v1[1].timelineStart, 4 - 0.03);
  EXPECT_DOUBLE_EQ(v1[1].sourceStart, 0.12);
  EXPECT_DOUBLE_EQ(v1[2].timelineStart, v1[1].timelineEnd());
  EXPECT_DOUBLE_EQ(v1[3].sourceDuration, 10);
  EXPECT_EQ(out["totalDurationSeconds"].toDouble(), ToolOutput::r3(v1[3].timelineEnd()));
}

TEST_F(AssembleCut, WithoutTranscriptsOrSnappingSpansAreLaidAsClamped) {
  start();
  for (const bool snap : {true, false}) {
    SCOPED_TRACE(snap);
    asked.clear();
    noTranscripts();
    const QJsonObject out =
        run("assemble_cut", cut({span(film, -2, 3.5), span(film, 7, 9.25)}, snap));
    ASSERT_TRUE(out["ok"].toBool());
    EXPECT_EQ(asked.isEmpty(), !snap);
    const QJsonArray items = out["spans"].toArray();
    EXPECT_EQ(items.at(0)["sourceStart"].toDouble(), 0);
    EXPECT_EQ(items.at(1)["timelineStart"].toDouble(), 3.5);
    EXPECT_EQ(items.at(1)["timelineEnd"].toDouble(), 5.75);
    for (const QJsonValue& item : items) {
      EXPECT_FALSE(item.toObject().contains("snappedToSpeech"));
      EXPECT_FALSE(item.toObject().contains("notes"));
    }
  }
}

// Over a real file whose transcript is cached as the transcriber leaves it.
TEST_F(AssembleCut, AStartInsideASentenceGetsOneNote) {
  QTemporaryDir dir;
  const QString path = dir.filePath("talk.mov");
  ASSERT_TRUE(AtomicFile::write(path, QByteArray("talk")).ok());
  MediaAsset talk = RecordBuilders::mediaAsset(QUrl::fromLocalFile(path), 40, true, true, "talk");
  Transcript t;
  t.words = {{"So", 2, 2.4, std::nullopt},        {"this", 2.5, 3.4, std::nullopt},
             {"is", 3.5, 4.4, std::nullopt},      {"the", 4.5, 5.2, std::nullopt},
             {"point.", 5.3, 6, std::nullopt},    {"Then", 8, 8.5, std::nullopt},
             {"another", 8.6, 9.5, std::nullopt}, {"line.", 9.6, 10, std::nullopt}};
  ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(talk.url), t.encoded()).ok());
  ProjectState s;
  s.library = {talk};
  start(s);
  speech({});

  const QString note = QStringLiteral(
      "Starts mid-sentence (\"So this is the point.\u2026\" runs 2.0-6.0s) \u2014 widen to the "
      "sentence start unless this is deliberate.");
  struct Case {
    const char* name;
    double from;
    bool snap;
    QJsonArray notes;
  };
  for (const Case& c :
       {Case{"a second in", 3, true, {note}}, Case{"at its start", 2.04, true, {}},
        Case{"between sentences", 7, true, {}}, Case{"snapping off", 3, false, {}}}) {
    SCOPED_TRACE(c.name);
    const QJsonObject out = run("assemble_cut", cut({span(talk, c.from, c.from + 3)}, c.snap));
    ASSERT_TRUE(out["ok"].toBool()) << out["error"].toString().toStdString();
    EXPECT_EQ(out["spans"][0]["notes"].toArray(), c.notes);
  }
}

TEST_F(AssembleCut, SkippedMaterialBetweenSpansOfOneFileIsAJumpCut) {
  struct Case {
    const char* name;
    QJsonArray spans;
    QJsonArray jumps;
  };
  const QList<Case> cases{
      {"within the tolerance", {span(film, 10, 12), span(film, 12.03, 15)}, {}},
      {"skipping forward",
       {span(film, 10, 12), span(film, 14, 15)},
       {QJsonObject{{"betweenIndex", 1}, {"atSeconds", 2.0}}}},
      {"stepping back",
       {span(film, 14, 15), span(film, 10, 12)},
       {QJsonObject{{"betweenIndex", 1}, {"atSeconds", 1.0}}}},
      {"another file between", {span(film, 10, 12), span(other, 0, 1), span(film, 14, 15)}, {}},
  };
  start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject out = run("assemble_cut", cut(c.spans));
    ASSERT_TRUE(out["ok"].toBool());
    EXPECT_EQ(out["jumpCuts"].toArray(), c.jumps);
    EXPECT_EQ(out.contains("jumpCutNote"), !c.jumps.isEmpty());
  }
  const QJsonObject out = run("assemble_cut", cut(cases[1].spans));
  EXPECT_EQ(out["jumpCutNote"].toString(),
            "Adjacent spans from the same source with skipped material between them read as "
            "jump cuts \u2014 cover each with b-roll on V2 or own it as style.");
}

// V1 with two linked clips and a transition between them, a music bed on
// A2, titles on V2 and a motion clip on V1.
struct AssembleCutReplace : AssembleCut {
  VideoClip first = clip(0, 4, 0, "other.mov");
  VideoClip second = clip(4, 6, 0, "other.mov", 10);
  AudioClip firstSound = sound(0, 4, 0, "other.mov");
  AudioClip secondSound = sound(4, 6, 0, "other.mov", 10);
  AudioClip bed = sound(0, 30, 1, "music.wav");
  MotionClip titles = RecordBuilders::motionClip(1, 3, 1);
  MotionClip onPrimary = RecordBuilders::motionClip(20, 2, 0);

  ProjectState timeline() {
    EditFixtures::linkPair(first, firstSound);
    EditFixtures::linkPair(second, secondSound);
    ProjectState s;
    s.library = {film, other, music};
    s.clips = {first, second};
    s.audio = {firstSound, bed, secondSound};
    s.motions = {titles, onPrimary};
    s.transitions = {RecordBuilders::transition(0, 4)};
    return s;
  }
};

TEST_F(AssembleCutReplace, RebuildsV1AndKeepsEverythingElseAndOneUndoRestoresIt) {
  start(timeline());
  const History before(store);
  const QJsonObject out = run("assemble_cut", cut({span(film, 2, 8), span(film, 30, 33)}));
  ASSERT_TRUE(out["ok"].toBool());
  EXPECT_EQ(out["mode"].toString(), "replace");
  EXPECT_EQ(out["warnings"].toArray(),
            QJsonArray{"Motion/text clips on V1 were left in place after the new cut \u2014 move "
                       "them to V2+ or delete them."});
  EditFixtures::expectSteps(store, before);

  const QList<VideoClip> v1 = onTrack(0);
  ASSERT_EQ(v1.size(), 2);
  EXPECT_EQ(v1[0].sourceURL, film.url);
  EXPECT_DOUBLE_EQ(v1[0].timelineStart, 0);
  EXPECT_DOUBLE_EQ(v1[1].timelineStart, 6);
  EXPECT_TRUE(doc().transitions.isEmpty());
  // The old linked sound went; the bed, the titles and the V1 motion clip stayed.
  QList<QUuid> sounds;
  for (const AudioClip& a : doc().audio) sounds << a.id;
  EXPECT_FALSE(sounds.contains(firstSound.id));
  EXPECT_FALSE(sounds.contains(secondSound.id));
  EXPECT_EQ(soundWith(bed.id), bed);
  EXPECT_EQ(doc().motions.toList(), (QList<MotionClip>{titles, onPrimary}));
  EXPECT_EQ(out["totalDurationSeconds"].toDouble(), 30);

  store.undo();
  EXPECT_EQ(doc(), before.state);
  EXPECT_EQ(checker->steps(), 2);
}

TEST_F(AssembleCutReplace, ACutReachingAMotionClipOnV1StepsOverIt) {
  ProjectState s = timeline();
  // Sound on A1 where the stepped-over span lands (A2 holds the bed).
  const AudioClip effect = sound(23, 2, 0, "music.wav");
  s.audio << effect;
  start(s);
  // 18 s of cut from 0: the motion clip at 20-22 is in the way of the third span.
  const QJsonObject out =
      run("assemble_cut", cut({span(film, 0, 10), span(film, 20, 28), span(film, 40, 45)}));
  ASSERT_TRUE(out["ok"].toBool());
  const QJsonArray items = out["spans"].toArray();
  EXPECT_EQ(items.at(1)["timelineStart"].toDouble(), 10);
  EXPECT_EQ(items.at(2)["timelineStart"].toDouble(), 22);
  EXPECT_EQ(items.at(2)["timelineEnd"].toDouble(), 27);
  // Nothing overlaps: the warning says where the cut stepped over the clip.
  EXPECT_EQ(
      QJsonDocument(out["warnings"].toArray()).toJson().toStdString(),
      QJsonDocument(
          QJsonArray{"Motion/text clips on V1 were left in place and the new cut steps over "
                     "them, leaving them in gaps of the cut: span 2 starts at 22.0s instead of "
                     "18.0s. Move them to V2+ and close_gaps, or delete them and close_gaps, to "
                     "make the cut continuous."})
          .toJson()
          .toStdString());
  EXPECT_EQ(out["jumpCuts"].toArray().size(), 2);
  QList<qint64> lanes;
  for (const QJsonValue& item : items)
    lanes << soundWith(QUuid(item["audioItemId"].toString())).track;
  EXPECT_EQ(lanes, (QList<qint64>{0, 0, 2}));
  EXPECT_EQ(soundWith(effect.id), effect);
}

TEST_F(AssembleCutReplace, SoundOnALockedTrackStaysAndTheResultSaysSo) {
  ProjectState s = timeline();
  s.lockedAudioTracks = {0};
  // The old sound left on A1 has lost its picture: the checker allows that.
  start(s, {TimelineLintKeys::orphanedLink});
  const History before(store);
  const QJsonObject out = run("assemble_cut", cut({span(film, 2, 8)}));
  ASSERT_TRUE(out["ok"].toBool());
  EXPECT_EQ(out["warnings"].toArray().at(1).toString(),
            "Sound linked to the old V1 clips sits on locked track A1 and was left in place "
            "\u2014 unlock and delete it, or keep it on purpose.");
  EXPECT_EQ(soundWith(firstSound.id), firstSound);
  EXPECT_EQ(soundWith(secondSound.id), secondSound);
  // The new sound takes the first open lane: A1 is locked and A2 holds the bed.
  const AudioClip& laid = soundWith(QUuid(out["spans"][0]["audioItemId"].toString()));
  EXPECT_EQ(laid.track, 2);
  EXPECT_EQ(doc().audioTrackCount, 3);
  store.undo();
  EXPECT_EQ(doc(), before.state);
}

TEST_F(AssembleCut, AppendContinuesAfterTheLastItemOnV1) {
  struct Case {
    const char* name;
    ProjectState s;
    double at;
  };
  ProjectState empty;
  ProjectState endsInMotion;
  endsInMotion.clips = {clip(0, 5, 0, "other.mov")};
  endsInMotion.motions = {RecordBuilders::motionClip(4, 3, 0)};
  for (Case& c : QList<Case>{{"empty V1", empty, 0}, {"a motion clip last", endsInMotion, 7}}) {
    SCOPED_TRACE(c.name);
    start(c.s);
    noTranscripts();
    const QJsonObject out =
        run("assemble_cut", {{"spans", QJsonArray{span(film, 1, 3)}}, {"mode", "append"}});
    ASSERT_TRUE(out["ok"].toBool());
    EXPECT_EQ(out["mode"].toString(), "append");
    EXPECT_EQ(out["spans"][0]["timelineStart"].toDouble(), c.at);
    EXPECT_FALSE(out.contains("warnings"));
    EXPECT_EQ(onTrack(0).size(), c.s.clips.size() + 1);
  }
  // A mode that is not text means "replace".
  const QJsonObject out =
      run("assemble_cut",
          {{"spans", QJsonArray{span(film, 1, 3)}}, {"mode", 3}, {"snapToSpeech", false}});
  EXPECT_EQ(out["mode"].toString(), "replace");
  EXPECT_EQ(onTrack(0).size(), 1);
}

TEST_F(AssembleCut, LinkedSoundTakesTheFirstOpenLane) {
  const auto laneOf = [&](const QJsonObject& out) {
    return soundWith(QUuid(out["spans"][0]["audioItemId"].toString())).track;
  };
  start();
  const QJsonObject open = run("assemble_cut", cut({span(film, 1, 3)}));
  EXPECT_EQ(laneOf(open), 0);

  ProjectState locked;
  locked.lockedAudioTracks = {0};
  start(locked);
  const QJsonObject moved = run("assemble_cut", cut({span(film, 1, 3), span(other, 0, 2)}));
  ASSERT_TRUE(moved["ok"].toBool());
  EXPECT_EQ(laneOf(moved), 1);
  for (const QJsonValue& item : moved["spans"].toArray()) {
    const VideoClip& v = clipWith(QUuid(item["clipId"].toString()));
    const AudioClip& a = soundWith(QUuid(item["audioItemId"].toString()));
    EXPECT_TRUE(v.isMuted);
    ASSERT_TRUE(v.linkID);
    EXPECT_EQ(v.linkID, a.linkID);
    EXPECT_EQ(a.sourceStart, v.sourceStart);
    EXPECT_EQ(a.timelineStart, v.timelineStart);
    EXPECT_EQ(a.sourceDuration, v.sourceDuration);
    EXPECT_FALSE(a.isMuted);
  }

  // A file without sound makes no audio clip and no link.
  MediaAsset silent = asset("silent.mov", 20);
  silent.hasAudio = false;
  ProjectState quiet;
  quiet.library = {silent};
  start(quiet);
  const QJsonObject none = run("assemble_cut", cut({span(silent, 1, 3)}));
  EXPECT_FALSE(none["spans"][0].toObject().contains("audioItemId"));
  EXPECT_FALSE(doc().clips.first().linkID);
  EXPECT_FALSE(doc().clips.first().isMuted);
  EXPECT_TRUE(doc().audio.isEmpty());
}

TEST_F(AssembleCut, NoOpenLaneRefusesTheWholeCut) {
  // A1-A4 locked, A5-A8 busy from 3 s on: the first span fits on A5, the
  // second finds every lane taken.
  ProjectState s;
  s.lockedAudioTracks = {0, 1, 2, 3};
  for (qint64 t = 4; t < 8; ++t) s.audio << sound(3, 20, t, "music.wav");
  s.audioTrackCount = 8;
  start(s);
  const History before(store);
  EXPECT_EQ(run("assemble_cut", cut({span(film, 1, 4), span(film, 10, 12)})),
            err("No free audio track for the linked sound"));
  EditFixtures::expectUntouched(store, before);
  EXPECT_EQ(checker->steps(), 0);
}

TEST_F(AssembleCut, AHundredSpansAreOneStep) {
  ProjectState s;
  s.clips = {clip(0, 5, 0, "other.mov")};
  start(s);
  QJsonArray spans;
  for (int i = 0; i < 100; ++i) spans << span(i % 2 ? film : other, i * 0.25, i * 0.25 + 0.2);
  const History before(store);
  const QJsonObject out = run("assemble_cut", cut(spans));
  ASSERT_TRUE(out["ok"].toBool());
  EditFixtures::expectSteps(store, before);
  EXPECT_EQ(onTrack(0).size(), 100);
  EXPECT_EQ(doc().audio.size(), 100);
  EXPECT_EQ(out["totalDurationSeconds"].toDouble(), 20);
}

}  // namespace
