// The dictation controller over synthetic microphone buffers and the
// loopback speech route: where chunks are cut, what is sent and in which
// order, how transcripts join the seed, stale results, hints, the meter,
// the chunk files, and the dictation key's tap and hold.

#include "DictationFixture.h"

#include <QFileInfo>
#include <QTest>

#include <cmath>

namespace {

using namespace Dictation;

class DictationControllerTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  Routes routes;
  DictationController dictation;
  QStringList texts;  // what onText received

  void SetUp() override {
    useSynthetic(dictation, folder.path());
    dictation.onText = [this](const QString& t) { texts << t; };
  }
  void TearDown() override {
    TestSupport::waitUntil([&] { return !dictation.hasPendingWork(); });
    EXPECT_TRUE(chunkFiles(folder.path()).isEmpty()) << "a chunk file was left behind";
  }
  QList<StandInBackend::Request> sent() const { return routes.backend.requests(kScribePath); }
  // The WAV file inside an upload (the form's last part, before its closing
  // "\r\n--<boundary>--\r\n", the boundary "qor-" and a UUID).
  static QByteArray wavOf(const StandInBackend::Request& r) {
    const qsizetype riff = r.body.indexOf("RIFF");
    if (riff < 0) return {};
    return r.body.mid(riff, r.body.size() - riff - (4 + 40 + 4));
  }
  // The sound of an uploaded chunk in seconds (float WAV, one channel).
  static double uploadedSeconds(const StandInBackend::Request& r) {
    const QByteArray wav = wavOf(r);
    const qsizetype data = wav.indexOf("data", 12);
    if (data < 0) return -1;
    const QByteArray size = wav.mid(data + 4, 4);
    const quint32 bytes = quint8(size[0]) | quint8(size[1]) << 8 | quint8(size[2]) << 16 |
                          quint32(quint8(size[3])) << 24;
    return double(bytes) / 4 / kRate;
  }
};

TEST_F(DictationControllerTest, CutsAtPausesOnlyAfterSixSecondsAndAlwaysAtFourteen) {
  struct Step {
    double seconds;
    float rms;
  };
  struct Case {
    const char* name;
    QList<Step> steps;
    QList<double> cuts;  // seconds of sound in each chunk cut while listening
  };
  const double b = kBufferSeconds;
  const Case cases[] = {
      {"constant speech cuts every 14 s", {{30, 0.2f}}, {219 * b, 219 * b}},
      {"a pause before 6 s cuts nothing", {{3, 0.2f}, {1, 0.f}, {2.5, 0.2f}}, {}},
      {"a pause after 6 s cuts after 0.35 s of quiet",
       {{6.5, 0.2f}, {0.5, 0.f}, {1, 0.2f}},
       {(102 + 6) * b}},
      {"quiet that began before 6 s cuts at the first buffer past 6 s",
       {{5, 0.2f}, {2, 0.005f}},
       {94 * b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = routes.scribeCount();
    for (int i = 0; i < c.cuts.size() + 1; ++i)
      routes.backend.enqueue(kScribePath, Routes::words("w"));
    ASSERT_TRUE(startListening(dictation));
    for (const Step& s : c.steps) speak(dictation, s.seconds, s.rms);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
      return !dictation.isTranscribing() && routes.scribeCount() - before == c.cuts.size();
    }));
    const QList<StandInBackend::Request> got = sent().mid(before);
    ASSERT_EQ(got.size(), c.cuts.size());
    for (int i = 0; i < got.size(); ++i) EXPECT_NEAR(uploadedSeconds(got[i]), c.cuts[i], 1e-6);
    ASSERT_TRUE(stopAndFinish(dictation));
    EXPECT_EQ(routes.scribeCount() - before, c.cuts.size() + 1) << "the rest goes at the stop";
  }
}

TEST_F(DictationControllerTest, StoppingWithUnderFourTenthsOfASecondSendsNothing) {
  ASSERT_TRUE(startListening(dictation, QStringLiteral("Keep this")));
  ASSERT_TRUE(chunkFiles(folder.path()).size() == 1);
  const QFileInfo chunk(folder.filePath(chunkFiles(folder.path()).first()));
  EXPECT_TRUE(chunk.fileName().startsWith("qor-dictation-") && chunk.fileName().endsWith(".wav"));
  EXPECT_EQ(chunk.permissions() & 0x7777,
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
  speak(dictation, 0.3);
  ASSERT_TRUE(stopAndFinish(dictation));
  EXPECT_EQ(routes.scribeCount(), 0);
  EXPECT_EQ(dictation.committed(), "Keep this");
  EXPECT_TRUE(texts.isEmpty());
  EXPECT_TRUE(chunkFiles(folder.path()).isEmpty());
}

TEST_F(DictationControllerTest, TranscriptsJoinTheSeedWithOneSpace) {
  struct Case {
    const char* name;
    QString seed;
    QString transcript;
    QString committed;
    bool called;
  };
  const Case cases[] = {
      {"seed and words", "Hello", "world", "Hello world", true},
      {"both trimmed", "  Hello \n", " world  ", "Hello world", true},
      {"blank seed", "   ", "world", "world", true},
      {"blank transcript changes nothing", "Hello", "  \n ", "Hello", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    routes.backend.enqueue(kScribePath, Routes::words(c.transcript));
    ASSERT_TRUE(startListening(dictation, c.seed));
    speak(dictation, 1);
    ASSERT_TRUE(stopAndFinish(dictation));
    EXPECT_EQ(dictation.committed(), c.committed);
    EXPECT_EQ(texts, c.called ? QStringList{c.committed} : QStringList{});
  }
}

TEST_F(DictationControllerTest, ChunksGoOneAtATimeInOrderAndAFailedOneIsSentOnceMore) {
  // Chunk 1 fails once and is sent again before chunk 2 goes.
  routes.backend.enqueue(kScribePath, Routes::cut());
  routes.backend.enqueue(kScribePath, Routes::words("one"));
  routes.backend.enqueue(kScribePath, Routes::words("two"));
  routes.backend.enqueue(kScribePath, Routes::words("three"));
  ASSERT_TRUE(startListening(dictation));
  speak(dictation, 14, 0.2f);  // three chunks of different sound
  speak(dictation, 14, 0.3f);
  speak(dictation, 1, 0.25f);
  ASSERT_TRUE(stopAndFinish(dictation));
  const QList<StandInBackend::Request> got = sent();
  ASSERT_EQ(got.size(), 4);
  EXPECT_FALSE(wavOf(got[0]).isEmpty());
  EXPECT_EQ(wavOf(got[0]), wavOf(got[1])) << "the retry sends the same chunk";
  EXPECT_NE(wavOf(got[1]), wavOf(got[2]));
  EXPECT_NE(wavOf(got[2]), wavOf(got[3]));
  EXPECT_NEAR(uploadedSeconds(got[3]), 16 * kBufferSeconds, 1e-6);
  EXPECT_EQ(dictation.committed(), "one two three");
  EXPECT_EQ(texts, (QStringList{"one", "one two", "one two three"}));
  EXPECT_FALSE(dictation.hint()) << "a retry that works shows nothing";
}

TEST_F(DictationControllerTest, ResultsOfAnEarlierSessionAreDropped) {
  struct Case {
    const char* name;
    std::function<void()> moveOn;
  };
  const Case cases[] = {
      {"a prompt was sent", [&] { dictation.promptSent(); }},
      {"a new dictation began", [&] { dictation.start(QStringLiteral("fresh")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    texts.clear();
    const int before = routes.scribeCount();
    routes.backend.enqueue(kScribePath, Routes::words("late"));
    ASSERT_TRUE(startListening(dictation, QStringLiteral("seed")));
    speak(dictation, 1);
    const int session = dictation.session();
    dictation.stop();
    c.moveOn();  // before the chunk has even left the audio thread
    EXPECT_EQ(dictation.session(), session + 1);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return routes.scribeCount() == before + 1 && !dictation.isTranscribing(); }));
    EXPECT_TRUE(texts.isEmpty());
    EXPECT_FALSE(dictation.committed().contains("late"));
    ASSERT_TRUE(stopAndFinish(dictation));
  }
}

TEST_F(DictationControllerTest, AFailedChunkShowsTheHintForFourAndAHalfSecondsEachTime) {
  QList<int> remainingAtHint;  // the hint timer's remaining time as each hint appears
  QObject::connect(&dictation, &DictationController::hintChanged, &dictation, [&] {
    if (dictation.hint()) remainingAtHint << dictation.hintTimer().remainingTime();
  });
  for (int i = 0; i < 4; ++i) routes.backend.enqueue(kScribePath, Routes::cut());
  ASSERT_TRUE(startListening(dictation, QStringLiteral("seed")));
  speak(dictation, 14);  // cut at 14 s
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation.hint().has_value(); }));
  EXPECT_EQ(routes.scribeCount(), 2) << "sent once more, then given up";
  EXPECT_EQ(dictation.hint(), "dictation couldn't reach the transcriber");
  EXPECT_TRUE(dictation.isListening()) << "listening goes on";

  // A second failure within the 4.5 s replaces the hint and restarts them.
  QTest::qWait(1500);
  const int remainingBefore = dictation.hintTimer().remainingTime();
  speak(dictation, 1);
  ASSERT_TRUE(stopAndFinish(dictation));
  EXPECT_EQ(routes.scribeCount(), 4);
  ASSERT_EQ(remainingAtHint.size(), 2);
  EXPECT_EQ(dictation.hintTimer().interval(), 4500);
  EXPECT_LE(remainingBefore, 3900);
  EXPECT_GT(remainingAtHint[1], 4000);
  EXPECT_EQ(dictation.committed(), "seed");
  EXPECT_TRUE(texts.isEmpty());
  ASSERT_TRUE(TestSupport::waitUntil([&] { return !dictation.hint(); }, 20000));
}

TEST_F(DictationControllerTest, TheMeterRisesAtOnceAndFallsByEighteenPercentPerBuffer) {
  EXPECT_EQ(MicrophoneFeed::levelFor(0), 0);
  EXPECT_FLOAT_EQ(MicrophoneFeed::levelFor(0.01f), std::pow(0.14f, 0.7f));
  EXPECT_EQ(MicrophoneFeed::levelFor(0.2f), 1) << "capped";

  ASSERT_TRUE(startListening(dictation));
  const float loud = 0.05f;
  speak(dictation, kBufferSeconds, loud);
  const double peak = MicrophoneFeed::levelFor(loud);
  EXPECT_NEAR(dictation.level(), peak, 1e-3);
  speak(dictation, kBufferSeconds, 0);
  EXPECT_NEAR(dictation.level(), peak * 0.82, 1e-3);
  speak(dictation, kBufferSeconds, 0.001f);  // below the decayed level: decay wins
  EXPECT_NEAR(dictation.level(), peak * 0.82 * 0.82, 1e-3);
  speak(dictation, kBufferSeconds, 0.1f);
  EXPECT_NEAR(dictation.level(), MicrophoneFeed::levelFor(0.1f), 1e-3);

  dictation.stop();
  ASSERT_TRUE(TestSupport::waitUntil([&] { return dictation.level() == 0; }));
  dictation.feed().push(buffer(0.2f));  // after the stop: nothing changes
  QTest::qWait(100);
  EXPECT_EQ(dictation.level(), 0);
  EXPECT_FALSE(dictation.isListening());
}

TEST_F(DictationControllerTest, StartWhileListeningOnlyClearsTheHintAndStopWhileIdleDoesNothing) {
  dictation.stop();
  EXPECT_FALSE(dictation.hasPendingWork());
  ASSERT_TRUE(startListening(dictation, QStringLiteral("a")));
  const int session = dictation.session();
  dictation.start(QStringLiteral("b"));
  EXPECT_EQ(dictation.session(), session);
  EXPECT_EQ(dictation.committed(), "a");
  EXPECT_TRUE(dictation.isListening());
  ASSERT_TRUE(stopAndFinish(dictation));
}

TEST(DictationKey, TapTogglesAndAHoldPastThreeHundredFiftyMillisecondsRecordsUntilRelease) {
  using A = DictationKey::Action;
  struct Event {
    const char* word;
    qint64 ms;
    bool listening;
    A action;
  };
  struct Case {
    const char* name;
    QList<Event> events;
  };
  const Case cases[] = {
      {"a tap starts and leaves it running",
       {{"down", 0, false, A::toggle}, {"up", 200, true, A::none}}},
      {"a hold at exactly 0.35 s is not held",
       {{"down", 0, false, A::toggle}, {"hold", 350, true, A::none}, {"up", 400, true, A::none}}},
      {"held longer, up stops",
       {{"down", 0, false, A::toggle}, {"hold", 351, true, A::none}, {"up", 900, true, A::stop}}},
      {"a press while listening toggles it off",
       {{"down", 0, true, A::toggle}, {"up", 90, false, A::none}}},
      {"a hold without a press does nothing",
       {{"hold", 5000, true, A::none}, {"up", 5100, true, A::none}}},
      {"the state resets at up",
       {{"down", 0, false, A::toggle},
        {"hold", 500, true, A::none},
        {"up", 600, true, A::stop},
        {"up", 700, true, A::none}}},
      {"other words are ignored", {{"sideways", 0, false, A::none}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DictationKey key;
    for (const Event& e : c.events)
      EXPECT_EQ(key.react(QString::fromUtf8(e.word), e.ms, e.listening), e.action) << e.word;
  }
}

}  // namespace
