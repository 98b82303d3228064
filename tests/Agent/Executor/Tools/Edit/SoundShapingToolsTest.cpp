// Volume envelopes, ducking a music bed under speech, and rolling cuts onto
// a beat grid.

#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Model/CancelSignal.h"

#include "Agent/Executor/Tools/EditToolFixture.h"

namespace {

using namespace tooltest;
using SoundAnalysisPort::Word;

QJsonArray pointsOf(const QList<std::tuple<double, double>>& points) {
  QJsonArray out;
  for (const auto& [t, level] : points) out.append(QJsonObject{{"atSec", t}, {"level", level}});
  return out;
}

QList<std::tuple<double, double>> levels(const std::optional<QList<GainPoint>>& gain) {
  QList<std::tuple<double, double>> out;
  for (const GainPoint& g : gain.value_or(QList<GainPoint>{})) out.append({g.t, g.level});
  return out;
}

// ---- set_volume_envelope -----------------------------------------------------

TEST_F(EditToolTest, EnvelopePointsAreSortedClampedAndReplaceTheOldOnes) {
  VideoClip v = clip(0, 10);
  v.speed = 2;
  v.gain = QList<GainPoint>{GainPoint{0, 1, "hold"}, GainPoint{3, 0.2, "hold"}};
  AudioClip a = sound(0, 6);
  ProjectState s;
  s.clips = {v};
  s.audio = {a};
  load(s);

  QJsonArray points = pointsOf({{4, 0.5}, {1, 2.0}, {-3, -1}});
  points.append(QJsonObject{{"atSec", 5}, {"level", 1}, {"curve", "wobble"}});
  const QJsonObject result =
      run("set_volume_envelope", {{"clipId", idOf(v.id)}, {"points", points}});
  EXPECT_EQ(result["points"].toInt(), 4);
  EXPECT_DOUBLE_EQ(result["clipDurationSeconds"].toDouble(), 5.0);
  const QList<GainPoint> expected{GainPoint{0, 0, "linear"}, GainPoint{1, 1.5, "linear"},
                                  GainPoint{4, 0.5, "linear"}, GainPoint{5, 1, "wobble"}};
  EXPECT_EQ(clipWith(v.id).gain, expected);

  EXPECT_DOUBLE_EQ(
      run("set_volume_envelope",
          {{"clipId", idOf(a.id)}, {"points", pointsOf({{0, 1}, {2, 0}})}})["clipDurationSeconds"]
          .toDouble(),
      6.0);
  EXPECT_EQ(undoSteps(), 2);

  // "clear": "true" is text: the points are read instead.
  EXPECT_EQ(run("set_volume_envelope", {{"clipId", idOf(v.id)}, {"clear", "true"}}),
            err("points required (at least 2), or clear: true"));
  EXPECT_EQ(run("set_volume_envelope", {{"clipId", idOf(v.id)}, {"clear", true}}),
            (QJsonObject{{"ok", true}, {"note", "Envelope cleared — back to flat volume"}}));
  EXPECT_FALSE(clipWith(v.id).gain);
  EXPECT_EQ(undoSteps(), 3);
}

TEST_F(EditToolTest, EnvelopeRefusalsRecordNothing) {
  AudioClip a = sound(0, 6);
  ProjectState s;
  s.audio = {a};
  load(s);
  QJsonArray oneGood = pointsOf({{1, 0.5}});
  oneGood.append(QJsonObject{{"atSec", 2}});
  oneGood.append(QJsonObject{{"level", 1}});
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  } cases[] = {
      {"no id", {{"points", pointsOf({{0, 1}, {1, 1}})}}, "clipId required"},
      {"one point",
       {{"clipId", idOf(a.id)}, {"points", pointsOf({{0, 1}})}},
       "points required (at least 2), or clear: true"},
      {"one usable point of three",
       {{"clipId", idOf(a.id)}, {"points", oneGood}},
       "Each point needs atSec and level"},
      {"lower-case id",
       {{"clipId", idOf(a.id).toLower()}, {"points", pointsOf({{0, 1}, {1, 1}})}},
       "Clip not found"},
      {"unknown id, clearing",
       {{"clipId", idOf(QUuid::createUuid())}, {"clear", true}},
       "Clip not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run("set_volume_envelope", c.input), err(c.error));
  }
  EXPECT_EQ(undoSteps(), 0);
}

// ---- duck_audio --------------------------------------------------------------

struct Ducking : EditToolTest {
  AudioClip bed = sound(10, 30, 1, "music.wav");
  VideoClip talk = clip(0, 60, 0, "talk.mov");
  QList<Word> words;
  int transcriptions = 0;

  void SetUp() override {
    EditToolTest::SetUp();
    bed.name = QStringLiteral("music: bed");
    soundAnswered().cachedWords = [this](const QUrl& url) -> std::optional<QList<Word>> {
      if (url == media("talk.mov")) return words;
      return std::nullopt;
    };
    soundAnswered().transcribe = [this](QUrl) -> QCoro::Task<std::optional<QList<Word>>> {
      ++transcriptions;
      co_return std::nullopt;  // the speech service fails: the source adds nothing
    };
  }
  void loadWith(QList<VideoClip> clips, QList<AudioClip> extra = {}) {
    ProjectState s;
    s.clips = clips;
    s.audio = QList<AudioClip>{bed} + extra;
    load(s);
  }
};

TEST_F(Ducking, DipsUnderSpeechAndSwellsBackInTheGaps) {
  words = {{15, 17}, {17.2, 20}};  // one span, 15 to 20 s on the timeline
  loadWith({talk});
  const QJsonObject result = run("duck_audio", {{"clipId", idOf(bed.id)}});
  EXPECT_EQ(result, (QJsonObject{{"ok", true},
                                 {"spansDucked", 1},
                                 {"points", 4},
                                 {"bedVolume", 1.0},
                                 {"duckLevel", 0.3},
                                 {"note",
                                  "The bed now dips to 0.3 under speech and swells back in the "
                                  "gaps. Re-run after any cut that moves dialog."}}));
  const QList<std::tuple<double, double>> expected{{4.75, 1}, {5, 0.3}, {10, 0.3}, {10.4, 1}};
  const auto got = levels(soundWith(bed.id).gain);
  ASSERT_EQ(got.size(), expected.size());
  for (qsizetype i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(std::get<0>(got[i]), std::get<0>(expected[i]), 1e-9);
    EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(expected[i]), 1e-9);
  }
  EXPECT_EQ(undoSteps(), 1);
}

TEST_F(Ducking, EdgesOfTheSpeechAndTheBed) {
  struct Case {
    const char* name;
    QList<Word> words;
    double bedVolume;
    QList<std::tuple<double, double>> points;
    double duckLevel;
  } cases[] = {
      {"speech from the bed's first instant starts ducked",
       {{10, 12}},
       1,
       {{0, 0.3}, {2, 0.3}, {2.4, 1}},
       0.3},
      {"default duck level follows the bed volume",
       {{15, 20}},
       0.8,
       {{4.75, 0.8}, {5, 0.24}, {10, 0.24}, {10.4, 0.8}},
       0.24},
      {"two short words close together merge",
       {{15, 15.2}, {15.3, 15.5}},
       1,
       {{4.75, 1}, {5, 0.3}, {5.5, 0.3}, {5.9, 1}},
       0.3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bed.volume = c.bedVolume;
    words = c.words;
    loadWith({talk});
    const QJsonObject result = run("duck_audio", {{"clipId", idOf(bed.id)}});
    EXPECT_DOUBLE_EQ(result["duckLevel"].toDouble(), c.duckLevel);
    EXPECT_TRUE(result["note"].toString().contains(ToolOutput::decimalText(c.duckLevel)));
    const auto got = levels(soundWith(bed.id).gain);
    ASSERT_EQ(got.size(), c.points.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(std::get<0>(got[i]), std::get<0>(c.points[i]), 1e-9);
      EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(c.points[i]), 1e-9);
    }
  }
}

TEST_F(Ducking, RefusalsNameWhatIsMissing) {
  VideoClip muted = talk;
  muted.isMuted = true;
  AudioClip sfx = sound(10, 5, 2, "hit.wav");
  sfx.name = QStringLiteral("sfx: hit");
  AudioClip capitalMusic = sound(10, 15, 3, "talk.mov", 10);
  capitalMusic.name = QStringLiteral("Music: counts as dialog");
  struct Case {
    const char* name;
    QList<VideoClip> clips;
    QList<AudioClip> extra;
    QList<Word> words;
    QString id;
    QString error;
  } cases[] = {
      {"a video clip's id",
       {talk},
       {},
       {{15, 20}},
       "talk",
       "clipId must be an audio timeline item (the music bed)"},
      {"lower-case id",
       {talk},
       {},
       {{15, 20}},
       "lower",
       "clipId must be an audio timeline item (the music bed)"},
      {"only muted picture and effects",
       {muted},
       {sfx},
       {{15, 20}},
       {},
       "Nothing that could carry speech overlaps this bed — is the dialog muted?"},
      {"no words",
       {talk},
       {},
       {},
       {},
       "No speech found over this bed (transcripts came back empty)"},
      {"one short blip",
       {talk},
       {},
       {{15, 15.2}},
       {},
       "Only sub-0.3s blips of speech over this bed — nothing worth ducking"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    words = c.words;
    loadWith(c.clips, c.extra);
    QString id = idOf(bed.id);
    if (c.id == "talk") id = idOf(talk.id);
    if (c.id == "lower") id = id.toLower();
    EXPECT_EQ(run("duck_audio", {{"clipId", id}}), err(c.error));
    EXPECT_EQ(undoSteps(), 0);
  }
  // A name that differs from "music:" only in case is dialog; its file is
  // not cached, so the speech service is asked once.
  words = {{15, 20}};
  loadWith({muted}, {capitalMusic});
  transcriptions = 0;
  EXPECT_EQ(run("duck_audio", {{"clipId", idOf(bed.id)}})["spansDucked"], QJsonValue(1));
  EXPECT_EQ(transcriptions, 0);  // talk.mov is cached
}

TEST_F(Ducking, ABedRemovedWhileTranscribingIsReportedNotDucked) {
  words = {{15, 20}};
  AudioClip voice = sound(10, 20, 2, "voice.wav");
  loadWith({talk}, {voice});
  soundAnswered().transcribe = [this](QUrl) -> QCoro::Task<std::optional<QList<Word>>> {
    const QUuid gone = bed.id;
    store.mutate([gone](ProjectState& s) {
      s.audio.removeIf([gone](const AudioClip& a) { return a.id == gone; });
    });
    co_return QList<Word>{};
  };
  const QJsonObject result = run("duck_audio", {{"clipId", idOf(bed.id)}});
  EXPECT_EQ(result.keys(), QStringList{"error"});
  EXPECT_TRUE(result["error"].toString().contains("removed"))
      << result["error"].toString().toStdString();
  EXPECT_EQ(undoSteps(), 1);  // the removal only
}

TEST_F(Ducking, ACallAbandonedWhileTranscribingWritesNothing) {
  words = {{15, 20}};
  AudioClip voice = sound(10, 20, 2, "voice.wav");
  loadWith({talk}, {voice});
  auto cancel = std::make_shared<CancelSignal>();
  soundAnswered().transcribe = [cancel](QUrl) -> QCoro::Task<std::optional<QList<Word>>> {
    cancel->cancel();  // the watchdog gives up on the call meanwhile
    co_return QList<Word>{};
  };
  QJsonObject result;
  {
    const ToolCallCancel::Scope scope(cancel);
    result = run("duck_audio", {{"clipId", idOf(bed.id)}});
  }
  EXPECT_TRUE(result.contains("error"));
  EXPECT_FALSE(soundWith(bed.id).gain);
  EXPECT_EQ(undoSteps(), 0);
}

// ---- quantize_cuts_to_beats ----------------------------------------------------

struct Quantize : EditToolTest {
  AudioClip music = sound(0, 60, 1, "music.wav");
  int analyses = 0;

  void loadCuts(const QList<double>& cuts, std::optional<double> bpm) {
    ProjectState s;
    MediaAsset track = asset("music.wav", 60, false);
    track.bpm = bpm;
    if (bpm) track.firstDownbeatSec = 0;
    s.library = {track, asset("a.mov", 100)};
    double start = 0;
    QList<VideoClip> clips;
    for (double cut : cuts) {
      clips.append(clip(start, cut - start, 0, "a.mov", 20));  // 20 s of handle both sides
      start = cut;
    }
    clips.append(clip(start, 5, 0, "a.mov", 20));
    s.clips = clips;
    s.audio = {music};
    load(s);
  }
  QList<double> cutTimes() const {
    QList<double> out;
    QList<VideoClip> v = DocumentQueries::clipsOnTrack(doc(), 0);
    for (qsizetype i = 0; i + 1 < v.size(); ++i) out.append(v[i].timelineEnd());
    return out;
  }
};

TEST_F(Quantize, RollsCutsOntoTheGridInOneUndoStep) {
  loadCuts({10.13, 20.25, 30.01, 40.2}, 120);
  const QJsonObject result = run("quantize_cuts_to_beats", {{"audioItemId", idOf(music.id)}});
  EXPECT_EQ(result["bpm"].toDouble(), 120);
  EXPECT_EQ(result["gridStepSeconds"].toDouble(), 0.5);
  EXPECT_EQ(result["cutsMoved"].toInt(), 3);
  EXPECT_EQ(result["cutsSkipped"].toInt(), 0);
  const QJsonArray shifts = result["shifts"].toArray();
  ASSERT_EQ(shifts.size(), 3);
  EXPECT_DOUBLE_EQ(shifts[0]["cutNowAt"].toDouble(), 10.0);
  EXPECT_DOUBLE_EQ(shifts[0]["shift"].toDouble(), -0.13);
  EXPECT_DOUBLE_EQ(shifts[1]["cutNowAt"].toDouble(), 20.5);  // half a step rounds away from zero
  EXPECT_DOUBLE_EQ(shifts[2]["cutNowAt"].toDouble(), 40.0);
  const QList<double> cuts = cutTimes();
  EXPECT_NEAR(cuts[0], 10.0, 1e-9);
  EXPECT_NEAR(cuts[1], 20.5, 1e-9);
  EXPECT_NEAR(cuts[2], 30.01, 1e-9);  // within 0.02 s of the grid: left alone
  EXPECT_EQ(undoSteps(), 1);
  store.undo();
  EXPECT_NEAR(cutTimes()[0], 10.13, 1e-9);
  EXPECT_NEAR(cutTimes()[1], 20.25, 1e-9);
}

TEST_F(Quantize, OptionsWindowsAndRefusals) {
  struct Case {
    const char* name;
    QList<double> cuts;
    std::optional<double> bpm;
    QJsonObject input;
    QJsonObject expect;  // keys checked
  } cases[] = {
      {"beyond maxShiftSec is skipped",
       {10.2},
       120,
       {{"maxShiftSec", 0.1}},
       {{"cutsMoved", 0}, {"cutsSkipped", 1}}},
      {"bars of four beats", {10.2}, 120, {{"grid", "bar"}}, {{"gridStepSeconds", 2}}},
      {"cuts exactly at the window's ends stay",
       {10.2},
       120,
       {{"fromSec", 10.2}},
       {{"cutsMoved", 0},
        {"cutsSkipped", 0},
        {"note",
         "No cuts needed moving (already on grid, out of window, or beyond maxShiftSec)."}}},
      {"a tempo of 30 is no grid", {10.2}, 30, {}, err("No usable beat grid (bpm out of range)")},
      {"no tempo and no analysis",
       {10.2},
       std::nullopt,
       {},
       err("Couldn't find a beat grid in that audio")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    loadCuts(c.cuts, c.bpm);
    QJsonObject input = c.input;
    input.insert("audioItemId", idOf(music.id));
    const QJsonObject result = run("quantize_cuts_to_beats", input);
    for (const QString& key : c.expect.keys())
      EXPECT_EQ(result[key], c.expect[key]) << key.toStdString();
    if (result.contains("error")) {
      EXPECT_EQ(undoSteps(), 0);
    }
  }
  EXPECT_EQ(run("quantize_cuts_to_beats", {{"audioItemId", idOf(music.id).toLower()}}),
            err("audioItemId must be a timeline audio item (the music)"));
}

TEST_F(Quantize, AnalysedTempoIsStoredWithTheRollsAndNotAskedForAgain) {
  soundAnswered().beatGrid = [this](const QUrl&) {
    ++analyses;  // runs on a pool thread; the test reads it after the await
    return std::optional<SoundAnalysisPort::BeatGrid>({120, 0});
  };
  loadCuts({10.13}, std::nullopt);
  EXPECT_EQ(run("quantize_cuts_to_beats", {{"audioItemId", idOf(music.id)}})["cutsMoved"].toInt(),
            1);
  EXPECT_EQ(doc().library[0].bpm, 120);
  EXPECT_EQ(doc().library[0].firstDownbeatSec, 0);
  EXPECT_EQ(undoSteps(), 1);
  run("quantize_cuts_to_beats", {{"audioItemId", idOf(music.id)}});
  EXPECT_EQ(analyses, 1);
  store.undo();
  store.undo();
  EXPECT_FALSE(doc().library[0].bpm);  // one undo took the tempo and the roll back
}

}  // namespace
