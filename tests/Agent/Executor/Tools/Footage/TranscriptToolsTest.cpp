// "get_transcript": pages of timed words in the answer's own time basis,
// their sentences, turns and sounds, the targets it accepts, and the
// transcriptions it starts for the timeline's other files.

#include "Agent/Executor/Tools/Footage/TranscriptTools.h"

#include "Agent/Executor/Tools/EditToolFixture.h"
#include "Agent/Executor/Tools/Footage/FootageWork.h"
#include "Engine/Library/MediaImport.h"
#include "Engine/Model/VideoClip.h"
#include "Engine/Speech/SpeechFixtures.h"
#include "Engine/Speech/Transcript.h"
#include "Engine/Speech/Transcription.h"
#include "Engine/Speech/TranscriptionError.h"
#include "Platform/AtomicFile.h"
#include "support/AgentTestSupport.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace tooltest;
using TranscriptTools::Span;

TranscriptWord word(const QString& text, double start, double end,
                    std::optional<QString> speaker = std::nullopt) {
  return {text, start, end, std::move(speaker)};
}

// Source 10 s onward, placed at timeline 5 s, playing at double speed.
Span fastClip(double speed = 2) { return {"Interview", true, 10, 40, 5, speed}; }
Span libraryFile() {
  return {"Interview", false, 0, std::numeric_limits<double>::infinity(), 0, 1};
}

QJsonArray triple(const char* text, double start, double end) {
  return QJsonArray{text, start, end};
}

TEST(TranscriptPage, TimesFollowTheClipsTrimAndSpeedAndWordsKeepTheirWholeSpan) {
  Transcript t;
  t.words = {word("before", 2, 3), word("straddles", 9.8, 10.2), word("inside", 12.0, 12.5),
             word("after", 41, 42)};
  const QJsonObject out = TranscriptTools::page(t, fastClip(), {});
  EXPECT_EQ(out["timeBasis"].toString(), "timeline seconds, adjusted for trim and speed");
  EXPECT_EQ(out["words"].toArray(),
            (QJsonArray{triple("straddles", 4.9, 5.1), triple("inside", 6.0, 6.25)}));
  EXPECT_EQ(out["text"].toString(), "straddles inside");
  EXPECT_FALSE(out.contains("note"));

  // A clip whose speed cannot play (0, below, NaN) plays, and maps, at 1.
  for (const double speed : {0.0, -2.0, std::nan("")}) {
    SCOPED_TRACE(speed);
    VideoClip clip;
    clip.sourceStart = 10;
    clip.sourceDuration = 30;
    clip.timelineStart = 5;
    clip.speed = speed;
    const QJsonObject still = TranscriptTools::page(t, Span::ofClip(clip), {});
    EXPECT_EQ(still["words"].toArray().at(1), triple("inside", 7, 7.5));
  }

  const QJsonObject library = TranscriptTools::page(t, libraryFile(), {});
  EXPECT_EQ(library["timeBasis"].toString(), "source seconds");
  EXPECT_EQ(library["words"].toArray().size(), 4);
  EXPECT_EQ(library["words"].toArray().at(0), triple("before", 2, 3));
}

TEST(TranscriptPage, FromAndToSecondsBoundThePageInItsOwnBasis) {
  Transcript t;
  for (int i = 0; i < 10; ++i) t.words << word(QString::number(i), 10 + i * 2, 11 + i * 2);
  // Timeline: word i spans 5 + i .. 5.5 + i.
  const QJsonObject out =
      TranscriptTools::page(t, fastClip(), {{"fromSeconds", 7.5}, {"toSeconds", 9}});
  EXPECT_EQ(out["text"].toString(), "2 3 4");
  // Out of the clip's range the page is empty and "text" the whole text.
  t.text = "the whole text";
  const QJsonObject none = TranscriptTools::page(t, fastClip(), {{"fromSeconds", 100}});
  EXPECT_EQ(none["text"].toString(), "the whole text");
  EXPECT_TRUE(none["words"].toArray().isEmpty());
  EXPECT_TRUE(none["sentences"].toArray().isEmpty());
}

TEST(TranscriptPage, PagesHoldTwoThousandFiveHundredWordsAndNameWhereTheNextBegins) {
  struct Case {
    int words;
    bool cut;
  };
  for (const Case c : {Case{2500, false}, Case{2501, true}, Case{2600, true}}) {
    SCOPED_TRACE(c.words);
    Transcript t;
    for (int i = 0; i < c.words; ++i) t.words << word("w", i * 0.5, i * 0.5 + 0.25);
    const QJsonObject out = TranscriptTools::page(t, libraryFile(), {});
    EXPECT_EQ(out["words"].toArray().size(), 2500);
    EXPECT_EQ(out.contains("note"), c.cut);
    if (!c.cut) continue;
    EXPECT_EQ(out["note"].toString(),
              QStringLiteral("Transcript continues past this page (%1 words total). Call "
                             "get_transcript again with fromSeconds: 1250.0 for the next page.")
                  .arg(c.words));
    // The next page starts at the 2,501st word.
    const QJsonObject next = TranscriptTools::page(t, libraryFile(), {{"fromSeconds", 1250.0}});
    EXPECT_EQ(next["words"].toArray().size(), c.words - 2500);
    EXPECT_EQ(next["words"].toArray().at(0), triple("w", 1250, 1250.25));
  }
}

TEST(TranscriptPage, SentencesCloseOnTerminalPunctuation) {
  Transcript t;
  t.words = {word("Hello", 0, 0.5),    word("there.", 0.6, 1), word("Really", 1.2, 1.5),
             word("\u2026", 1.5, 1.6), word("and", 2, 2.2),    word("then", 2.3, 2.6)};
  const QJsonObject out = TranscriptTools::page(t, libraryFile(), {});
  EXPECT_EQ(out["sentences"].toArray(),
            (QJsonArray{QJsonArray{"Hello there.", 0, 1}, QJsonArray{"Really \u2026", 1.2, 1.6},
                        QJsonArray{"and then", 2, 2.6}}));
  EXPECT_EQ(out["sentenceFormat"].toString(),
            "[sentenceText, startSeconds, endSeconds] \u2014 cut at THESE boundaries");
}

TEST(TranscriptPage, SpeakerKeysOnlyWithLabelledTurns) {
  Transcript t;
  t.words = {word("one", 10, 11), word("two", 11, 12)};
  const QJsonObject unlabelled = TranscriptTools::page(t, fastClip(), {});
  for (const char* key : {"speakers", "turns", "turnFormat"})
    EXPECT_FALSE(unlabelled.contains(key)) << key;

  t.words = {word("one", 10, 11, "A"), word("two", 11, 12, "A")};
  EXPECT_EQ(TranscriptTools::page(t, fastClip(), {})["turnFormat"].toString(),
            "single speaker throughout");

  t.words << word("three", 12, 16, "B");
  const QJsonObject two = TranscriptTools::page(t, fastClip(), {});
  EXPECT_EQ(two["turnFormat"].toString(),
            "2 speakers. turns: contiguous runs of one speaker, same time basis as words.");
  // Speakers by speaking time, in source seconds; turns mapped.
  EXPECT_EQ(two["speakers"].toArray().at(0).toObject(),
            (QJsonObject{{"speaker", "B"}, {"seconds", 4}, {"words", 1}, {"turns", 1}}));
  EXPECT_EQ(two["turns"].toArray().at(0).toObject(),
            (QJsonObject{{"speaker", "A"}, {"start", 5}, {"end", 6}}));
}

TEST(TranscriptPage, EventsInTheClipsRangeUpToForty) {
  Transcript t;
  t.words = {word("hi", 11, 12)};
  t.events = QList<TranscriptEvent>{{"outside", 1, 2}};
  for (int i = 0; i < 50; ++i) t.events->append({"laughter", 10.0 + i * 0.5, 10.25 + i * 0.5});
  const QJsonObject out = TranscriptTools::page(t, fastClip(), {});
  const QJsonArray events = out["events"].toArray();
  ASSERT_EQ(events.size(), 40);
  EXPECT_EQ(events.at(0).toObject(),
            (QJsonObject{{"type", "laughter"}, {"start", 5}, {"end", 5.125}}));

  t.events = QList<TranscriptEvent>{{"outside", 1, 2}};
  EXPECT_FALSE(TranscriptTools::page(t, fastClip(), {}).contains("events"));
}

TEST(TranscriptPage, NothingSaidIsAnError) {
  EXPECT_EQ(TranscriptTools::page(Transcript{}, fastClip(), {}),
            (QJsonObject{{"error", "No speech detected in Interview"}}));
}

// Through the dispatch, over real files whose transcripts are cached the
// way the transcriber leaves them.
struct GetTranscript : EditToolTest {
  TestSupport::SandboxHome home;  // the sound below may be sent
  QTemporaryDir dir;
  QList<QUrl> fetched;

  QUrl file(const QString& name) {
    const QString path = dir.filePath(name);
    if (!QFile::exists(path)) AtomicFile::write(path, name.toUtf8());
    return QUrl::fromLocalFile(path);
  }
  void cache(const QUrl& url, const Transcript& t) {
    ASSERT_TRUE(AtomicFile::write(Transcription::cacheFile(url), t.encoded()).ok());
  }
  void SetUp() override {
    EditToolTest::SetUp();
    MediaImport::Neighbours counting;
    counting.fetchTranscript = [this](QUrl url) -> QCoro::Task<void> {
      fetched << url;
      co_return;
    };
    MediaImport::installNeighbours(counting);
  }
  void TearDown() override {
    // A call's warm-up picks its files on the footage pool and is never
    // awaited: let this test's picks come back to this test's counter, so a
    // later test (whose files differ) never counts them.
    FootageWork::pool().waitForDone();
    TestSupport::pump(20);
    MediaImport::installNeighbours({});
    EditToolTest::TearDown();
  }
};

TEST_F(GetTranscript, TargetsAreAClipAnAudioItemOrALibraryFile) {
  Transcript said;
  said.words = {word("Hello.", 1, 2)};
  VideoClip c = clip(0, 5);
  c.sourceURL = file("a.mov");
  AudioClip a = sound(0, 5, 0, "v.wav");
  a.sourceURL = file("v.wav");
  MediaAsset m = asset("lib.mov", 20);
  m.url = file("lib.mov");
  for (const QUrl& url : {c.sourceURL, a.sourceURL, m.url}) cache(url, said);
  ProjectState s;
  s.clips = {c};
  s.audio = {a};
  s.library = {m};
  load(s);

  struct Case {
    QJsonObject input;
    QString error;  // empty: a page
  };
  const QList<Case> cases{
      {{}, "clipId or mediaId required"},
      {{{"fromSeconds", 1}}, "clipId or mediaId required"},
      {{{"clipId", uuidText(QUuid::createUuid())}, {"mediaId", idOf(m.id)}},
       "No clip or audio item with that id"},
      {{{"clipId", idOf(c.id).toLower()}}, "No clip or audio item with that id"},
      {{{"mediaId", "NOPE"}}, "No library asset with id NOPE"},
      {{{"clipId", idOf(c.id)}}, {}},
      {{{"clipId", idOf(a.id)}}, {}},
      // A clipId that is no text is not read; the mediaId is.
      {{{"clipId", 7}, {"mediaId", idOf(m.id)}}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(QJsonDocument(k.input).toJson(QJsonDocument::Compact).toStdString());
    const QJsonObject out = run("get_transcript", k.input);
    if (!k.error.isEmpty()) {
      EXPECT_EQ(out, (QJsonObject{{"error", k.error}}));
      continue;
    }
    EXPECT_EQ(out["words"].toArray().size(), 1);
  }
  EXPECT_EQ(run("get_transcript", {{"mediaId", idOf(m.id)}})["clipName"].toString(), "lib.mov");
  EXPECT_EQ(undoSteps(), 0);
}

TEST_F(GetTranscript, AFileWithoutSoundFailsAsATranscriptionAndCachesNothing) {
  MediaAsset m = asset("notes.mov", 20);
  m.url = file("notes.mov");  // a few bytes of text, no audio track
  ProjectState s;
  s.library = {m};
  load(s);
  QString thrown;
  try {
    AgentTestSupport::await(Transcription::transcript(m.url));
  } catch (const TranscriptionError& e) {
    thrown = e.description();
  }
  ASSERT_FALSE(thrown.isEmpty());
  // The model reads the transcriber's own sentence.
  const QJsonObject out = run("get_transcript", {{"mediaId", idOf(m.id)}});
  EXPECT_EQ(out["error"].toString(), thrown);
  EXPECT_TRUE(out.contains("cause"));
  EXPECT_FALSE(Transcription::cached(m.url).has_value());
}

// Without a transcription service (a backend with no such route, nobody
// signed in) the model reads the service's words, not its JSON, and that
// asking again fails the same way; a service that refused one request may
// be asked again.
TEST_F(GetTranscript, NoServiceIsSaidInWordsAndIsNotRetried) {
  SpeechFixtures::StandInRoutes routes;
  MediaAsset m = asset("talk.m4a", 1);
  m.url = QUrl::fromLocalFile(SpeechFixtures::makeMedia(QDir(dir.path()), "talk.m4a", 1, 1));
  ProjectState s;
  s.library = {m};
  load(s);
  using Reply = StandInBackend::Reply;
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: signed out
    QString error;
    QString cause;
  };
  const Case cases[] = {
      {"no such route", Reply::json(404, QJsonObject{{"error", "no such route in the stand-in"}}),
       "Transcription failed: no such route in the stand-in", "not_configured"},
      {"a refused request", Reply::json(400, QJsonObject{{"error", "audio too quiet"}}),
       "Transcription failed: audio too quiet", "unknown"},
      {"signed out", std::nullopt, "Sign in to use qor (Settings, account section).",
       "not_configured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reply)
      routes.backend.enqueue(SpeechFixtures::kScribePath, *c.reply);
    else
      HostedRoutes::install({});
    const QJsonObject out = run("get_transcript", {{"mediaId", idOf(m.id)}});
    EXPECT_EQ(out["error"].toString(), c.error);
    EXPECT_EQ(out["cause"].toString(), c.cause);
    const bool again = c.cause == u"unknown";
    EXPECT_EQ(out["retryable"].toBool(), again);
    EXPECT_EQ(out["note"].toString().startsWith("This will fail the same way again"), !again);
    EXPECT_FALSE(Transcription::cached(m.url).has_value());
  }
}

TEST_F(GetTranscript, StartsThreeOtherUncachedTimelineFilesNeverTheTargetsOrACachedOne) {
  Transcript said;
  said.words = {word("Hi.", 0, 1)};
  VideoClip target = clip(0, 5);
  target.sourceURL = file("target.mov");
  cache(target.sourceURL, said);
  VideoClip cachedOther = clip(5, 5);
  cachedOther.sourceURL = file("cached.mov");
  cache(cachedOther.sourceURL, said);
  // Another clip of the target's file, and five uncached files (one of
  // them only an audio item's).
  VideoClip again = clip(10, 5);
  again.sourceURL = target.sourceURL;
  ProjectState s;
  s.clips = {target, cachedOther, again};
  for (int i = 0; i < 4; ++i) {
    VideoClip c = clip(15 + i * 5, 5);
    c.sourceURL = file(QStringLiteral("other%1.mov").arg(i));
    s.clips << c;
  }
  AudioClip voice = sound(0, 5);
  voice.sourceURL = file("voice.wav");
  s.audio = {voice};
  load(s);

  EXPECT_EQ(run("get_transcript", {{"clipId", idOf(target.id)}})["text"].toString(), "Hi.");
  ASSERT_TRUE(TestSupport::waitUntil([&] { return fetched.size() == 3; }));
  EXPECT_TRUE(TestSupport::staysFalse([&] { return fetched.size() > 3; }, 200));
  for (const QUrl& url : fetched) {
    EXPECT_NE(url, target.sourceURL);
    EXPECT_NE(url, cachedOther.sourceURL);
  }
  EXPECT_EQ(QSet<QUrl>(fetched.begin(), fetched.end()).size(), 3);

  // With every other file cached, nothing starts.
  fetched.clear();
  for (const VideoClip& c : s.clips) cache(c.sourceURL, said);
  cache(voice.sourceURL, said);
  run("get_transcript", {{"clipId", idOf(target.id)}});
  EXPECT_TRUE(TestSupport::staysFalse([&] { return !fetched.isEmpty(); }, 200));
}

}  // namespace
