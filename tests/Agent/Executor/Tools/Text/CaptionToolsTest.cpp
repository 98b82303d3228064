// Captions from a transcript: phrasing, timing through the clip's speed and
// range, the preset by ratio, the caption-look notice, and the errors that
// leave the document as it was.

#include "Agent/Executor/Tools/Support/StoreEdits.h"
#include "Agent/Executor/Tools/Text/CaptionTools.h"

#include "Agent/Executor/Tools/ToolHarness.h"

#include "Engine/Speech/Transcription.h"
#include "Engine/TextStyles/TextStyles.h"
#include "Platform/NotificationHub.h"

namespace {

using namespace tooltest;

TranscriptWord word(const char* text, double start, double end) {
  return TranscriptWord{QString::fromUtf8(text), start, end, std::nullopt};
}

QStringList texts(const QList<CaptionTools::Phrase>& phrases) {
  QStringList out;
  for (const auto& p : phrases) out.append(p.text);
  return out;
}

TEST(CaptionPhrasing, PunctuationPausesAndLength) {
  struct Case {
    const char* name;
    QList<TranscriptWord> words;
    int maxWords;
    QStringList phrases;
  };
  const Case cases[] = {
      {"a comma ends a phrase after one word",
       {word("Well,", 0, 0.3), word("here", 0.35, 0.6), word("we", 0.65, 0.8), word("go", 0.85, 1)},
       4,
       {"Well,", "here we go"}},
      {"a pause of 0.5 s splits",
       {word("one", 0, 0.5), word("two", 1.0, 1.4), word("three", 1.45, 1.8)},
       4,
       {"one", "two three"}},
      {"a pause of 0.4 s does not",
       {word("one", 0, 0.5), word("two", 0.9, 1.4), word("three", 1.45, 1.8)},
       4,
       {"one two three"}},
      {"full stop, question and ellipsis",
       {word("Yes.", 0, 0.2), word("Really?", 0.3, 0.5), word("Well\u2026", 0.6, 0.8),
        word("ok", 0.85, 1)},
       4,
       {"Yes.", "Really?", "Well\u2026", "ok"}},
      {"at most maxWords",
       {word("a", 0, 0.1), word("b", 0.15, 0.2), word("c", 0.25, 0.3), word("d", 0.35, 0.4),
        word("e", 0.45, 0.5)},
       2,
       {"a b", "c d", "e"}},
      {"blanks around a word",
       {word(" padded\t", 0, 0.2), word("word ", 0.25, 0.4)},
       4,
       {"padded\t word"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts(CaptionTools::phrases(c.words, c.maxWords)), c.phrases);
  }
}

struct CaptionToolsTest : ::testing::Test {
  Harness h;
  VideoClip interview;
  Transcript transcript;
  QList<QVariant> notices;
  ObserverToken token;
  // Where the calls get a transcript: `transcript` until a test serves another.
  std::shared_ptr<CaptionTools::Seams> served = std::make_shared<CaptionTools::Seams>();

  void SetUp() override {
    TextStyles::reload();
    interview.name = "interview";
    interview.sourceURL = QUrl::fromLocalFile("/media/interview.mov");
    interview.sourceStart = 10;
    interview.sourceDuration = 20;
    interview.timelineStart = 4;
    transcript.words = {word("Hello", 10.5, 11.0), word("there,", 11.1, 11.5),
                        word("this", 12.0, 12.3),  word("is", 12.35, 12.5),
                        word("a", 12.55, 12.6),    word("test.", 12.65, 13.0)};
    served->transcripts = [this](QUrl) -> QCoro::Task<Result<Transcript>> {
      Transcript words = transcript;  // a returned lvalue would be moved from
      co_return words;
    };
    h.tools().captionTools = served;
    token = NotificationHub::shared().addObserver("qor.captionAudition",
                                                  [this](const QVariant& v) { notices.append(v); });
  }
  void TearDown() override { NotificationHub::shared().removeObserver(token); }
  void loadWith(CanvasRatio ratio = CanvasRatio::wide, qint64 tracks = 1) {
    ProjectState s;
    s.ratio = ratio;
    s.videoTrackCount = tracks;
    s.clips = {interview};
    h.load(s);
  }
  QJsonObject caption(QJsonObject input = {}) {
    if (!input.contains("clipId")) input.insert("clipId", idOf(interview.id));
    return h.run("add_captions_from_transcript", input);
  }
};

TEST_F(CaptionToolsTest, CaptionsArePhrasesTimedOnTheTimelineInOneStep) {
  loadWith();
  const QJsonObject r = caption();
  ASSERT_EQ(r.value("ok"), QJsonValue(true)) << QJsonDocument(r).toJson().toStdString();
  EXPECT_EQ(r.value("count").toInt(), 2);
  EXPECT_EQ(r.value("track").toString(), "V2");
  EXPECT_EQ(r.value("style").toString(), "cine-clean");
  EXPECT_EQ(h.store.state().videoTrackCount, 2);
  EXPECT_EQ(h.undoSteps(), 1);
  ASSERT_EQ(h.store.state().motions.size(), 2);
  const MotionClip first = h.store.state().motions.at(0);
  EXPECT_EQ(first.spec.layers[0].text, "Hello there,");
  EXPECT_EQ(first.prompt, "caption");
  EXPECT_DOUBLE_EQ(first.timelineStart, 4.5);  // 4 + (10.5 - 10)
  EXPECT_NEAR(first.spec.durationSeconds, 1.0, 1e-9);
  const auto words = *first.spec.layers[0].words;
  ASSERT_EQ(words.size(), 2);
  EXPECT_EQ(words[1].text, "there,");
  EXPECT_NEAR(words[1].start, 0.6, 1e-9);
  EXPECT_NEAR(words[1].end, 1.0, 1e-9);
  EXPECT_EQ(r.value("textIds").toArray(), idsOf({first.id, h.store.state().motions.at(1).id}));
  EXPECT_EQ(r.value("spanSeconds").toArray(), (QJsonArray{4.5, 7.0}));
  EXPECT_TRUE(r.value("firstCaptionRendered").toObject().contains("lines"));
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].toString().size(), 36) << "the group's id";
  EXPECT_TRUE(h.stores.caption().groups.contains(notices[0].toString()))
      << "the group opens in the stores the call was given";
}

TEST_F(CaptionToolsTest, ThePresetFollowsTheRatioAndCaseOnlyTheText) {
  loadWith(CanvasRatio::vertical);
  const QJsonObject r = caption({{"uppercase", true}, {"maxWords", 10}});
  EXPECT_EQ(r.value("style").toString(), "caption-pill");
  const MotionClip first = h.store.state().motions.at(0);
  EXPECT_EQ(first.spec.layers[0].text, "HELLO THERE,");
  EXPECT_EQ(first.name, "Hello there,");
  // maxWords 10 holds to 6: "this is a test." stays one phrase of 4.
  EXPECT_EQ(h.store.state().motions.at(1).spec.layers[0].text, "THIS IS A TEST.");
}

TEST_F(CaptionToolsTest, MaxWordsIsHeldToTwoThroughSix) {
  transcript.words.clear();
  for (int i = 0; i < 8; ++i) transcript.words.append(word("word", 10.5 + i * 0.3, 10.7 + i * 0.3));
  const std::pair<QJsonValue, QList<int>> cases[] = {
      {10, {6, 2}}, {1, {2, 2, 2, 2}}, {"5", {4, 4}}, {3.9, {3, 3, 2}}};
  for (const auto& [maxWords, sizes] : cases) {
    SCOPED_TRACE(QJsonDocument(QJsonArray{maxWords}).toJson().toStdString());
    loadWith();
    caption({{"maxWords", maxWords}});
    QList<int> got;
    for (const MotionClip& c : h.store.state().motions)
      got.append(int(c.spec.layers[0].words->size()));
    EXPECT_EQ(got, sizes);
  }
}

TEST_F(CaptionToolsTest, SpeedScalesTimesAndTheClipsRangeHoldsThem) {
  interview.speed = 2;
  transcript.words = {word("Early", 9.0, 10.6), word("bird.", 10.7, 11.0),
                      word("Late", 29.0, 31.0)};
  loadWith();
  const QJsonObject r = caption({{"maxWords", 1}});
  ASSERT_EQ(r.value("count").toInt(), 2) << QJsonDocument(r).toJson().toStdString();
  const MotionClip first = h.store.state().motions.at(0);
  // "Early bird." spans 9.0–11.0 of the source: on the timeline 3.5–4.5 at
  // double speed, held to the clip's start at 4.
  EXPECT_DOUBLE_EQ(first.timelineStart, 4);
  EXPECT_NEAR(first.spec.durationSeconds, 0.5, 1e-9);
  const auto words = *first.spec.layers[0].words;
  ASSERT_EQ(words.size(), 2);
  EXPECT_DOUBLE_EQ(words[0].start, 0) << "never before the caption";
  EXPECT_NEAR(words[1].start, 0.35 - 0.5 + 0.5, 1e-9);  // (10.7 - 9) / 2 - 0.5
  EXPECT_NEAR(words[1].end, 0.5, 1e-9);
  // "Late" is cut at the clip's end (4 + 20 / 2 = 14).
  const MotionClip last = h.store.state().motions.at(1);
  EXPECT_NEAR(last.timelineEnd(), 14, 1e-9);
  EXPECT_NEAR(last.timelineStart, 13.5, 1e-9);
}

TEST_F(CaptionToolsTest, ErrorsChangeNothing) {
  struct Case {
    const char* name;
    QJsonObject input;
    QString error;
  };
  loadWith(CanvasRatio::wide, 2);
  ProjectState locked = h.store.state();
  const Case cases[] = {
      {"no id", {{"clipId", "nope"}}, "No footage clip with that id"},
      {"unknown clip", {{"clipId", idOf(QUuid::createUuid())}}, "No footage clip with that id"},
      {"unknown style", {{"style", "nope"}}, "Unknown style 'nope' \u2014 call list_text_styles"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(caption(c.input), (QJsonObject{{"error", c.error}}));
  }
  locked.lockedVideoTracks = {1};
  h.load(locked);
  EXPECT_EQ(caption().value("error").toString(), "Track V2 is locked");
  transcript.words = {word("outside", 40, 41)};
  EXPECT_EQ(caption(), (QJsonObject{{"error", "No speech in interview to caption"}}));
  served->transcripts = [](QUrl) -> QCoro::Task<Result<Transcript>> {
    co_return QorError::hostedFailed(QStringLiteral("The speech service is down."));
  };
  const QJsonObject failed = caption();
  EXPECT_EQ(failed.value("error").toString(), "The speech service is down.");
  EXPECT_TRUE(failed.contains("cause"));
  EXPECT_TRUE(failed.contains("retryable"));
  EXPECT_TRUE(h.store.state().motions.isEmpty());
  EXPECT_EQ(h.undoSteps(), 0);
  EXPECT_TRUE(notices.isEmpty());
}

// Captions are timed to the speech, so a track holding something where they
// go is passed over for the next free one up, never overlapped.
TEST_F(CaptionToolsTest, CaptionsMoveUpPastTracksThatAreTakenWhereTheyGo) {
  const auto title = [](qint64 track, double start, double length) {
    MotionClip m;
    m.name = QStringLiteral("Title");
    m.track = track;
    m.timelineStart = start;
    m.spec.durationSeconds = length;
    return m;
  };
  struct Case {
    const char* name;
    QList<MotionClip> motions;
    QSet<qint64> locked;
    QString track;  // where the captions land; empty: refused
  };
  QList<MotionClip> everyTrack;
  for (qint64 t = 1; t <= 7; ++t) everyTrack.append(title(t, 6, 1));
  const Case cases[] = {
      {"title inside the span", {title(1, 5, 1)}, {}, "V3"},
      {"title before the span", {title(1, 0, 4.5)}, {}, "V2"},
      {"title after the span", {title(1, 7, 3)}, {}, "V2"},
      {"next track locked", {title(1, 5, 1)}, {2}, "V4"},
      {"every track taken", everyTrack, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    s.videoTrackCount = 2;
    s.clips = {interview};
    s.motions = c.motions;
    s.lockedVideoTracks = c.locked;
    h.load(s);
    const QJsonObject r = caption();
    const QList<MotionClip> after = h.store.state().motions;
    if (c.track.isEmpty()) {
      EXPECT_EQ(r, (QJsonObject{{"error",
                                 "No video track from V2 up is free where the captions "
                                 "go \u2014 clear room or pass another track (nothing "
                                 "was written)"}}));
      EXPECT_EQ(after.size(), c.motions.size());
      EXPECT_EQ(h.undoSteps(), 0);
      continue;
    }
    ASSERT_EQ(r.value("track").toString(), c.track) << QJsonDocument(r).toJson().toStdString();
    const qint64 track = c.track.mid(1).toInt() - 1;
    EXPECT_GE(h.store.state().videoTrackCount, track + 1);
    for (qsizetype i = c.motions.size(); i < after.size(); ++i) EXPECT_EQ(after[i].track, track);
  }
}

}  // namespace
