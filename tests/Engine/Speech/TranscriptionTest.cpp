// The transcription service: cache keys, one shared job per file, the
// chunked path, the notifications and the temporary audio files.

#include "Engine/Speech/Transcription.h"
#include "Platform/AppPaths.h"
#include "Platform/CacheKey.h"
#include "Platform/Media/SpeechAudioWriter.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "SpeechFixtures.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace SpeechFixtures;
using Reply = StandInBackend::Reply;
using Kind = TranscriptionError::Kind;

QStringList leftovers() {
  return QDir(AppPaths::privateTemporaryFolder())
      .entryList({"qor-transcribe-*"}, QDir::Files | QDir::Hidden);
}

class TranscriptionTest : public ::testing::Test {
 protected:
  StandInRoutes routes;
  QTemporaryDir dir;
  QStringList progress;
  QList<QUrl> ready;
  ObserverToken progressToken;
  ObserverToken readyToken;

  void SetUp() override {
    ASSERT_FALSE(TestSupport::ffmpegPath().isEmpty());
    UserDefaults::standard().remove("qor.transcriber");
    Transcription::testing::setLimits({});
    progressToken = NotificationHub::shared().addObserver(
        "qor.agentProgress", [this](const QVariant& v) { progress.append(v.toString()); });
    readyToken = NotificationHub::shared().addObserver(
        "qor.transcriptReady", [this](const QVariant& v) { ready.append(v.toUrl()); });
  }
  void TearDown() override {
    NotificationHub::shared().removeObserver(progressToken);
    NotificationHub::shared().removeObserver(readyToken);
    UserDefaults::standard().remove("qor.transcriber");
    Transcription::testing::setLimits({});
  }
  StandInBackend& backend() { return routes.backend; }
};

TEST_F(TranscriptionTest, CacheKeyCarriesTheRouteSuffix) {
  const QString media = dir.filePath("talk.mov");
  const QUrl url = QUrl::fromLocalFile(media);
  struct Case {
    const char* name;
    std::optional<QString> value;
    QString suffix;
    SpeechRequests::Service service;
  };
  const Case cases[] = {
      {"absent", std::nullopt, "|scribe_v2", SpeechRequests::Service::scribe},
      {"scribe", "scribe", "|scribe_v2", SpeechRequests::Service::scribe},
      {"whisper", "whisper", "", SpeechRequests::Service::whisper},
      {"another value", "v", "|v_v2", SpeechRequests::Service::whisper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value)
      UserDefaults::standard().setString("qor.transcriber", *c.value);
    else
      UserDefaults::standard().remove("qor.transcriber");
    EXPECT_EQ(Transcription::routeSuffix(), c.suffix);
    EXPECT_EQ(Transcription::currentService(), c.service);
    // A missing file hashes with size 0 and time 0.0.
    const QByteArray text = (media + "|0|0.0" + c.suffix).toUtf8();
    EXPECT_EQ(Transcription::cacheKey(url),
              QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
  }
}

TEST_F(TranscriptionTest, ConcurrentCallsShareOneJob) {
  const QUrl url = QUrl::fromLocalFile(makeMedia(QDir(dir.path()), "interview.m4a", 2, 1));
  backend().setHandler(kScribePath, [](const StandInBackend::Request&) {
    return Reply::json(200, scribeReply({{"Hello", 0.2, 0.6, "A"}, {"there.", 0.7, 1.1, "B"}}));
  });
  Outcome<Transcript> a;
  Outcome<Transcript> b;
  auto first = runInto(Transcription::transcript(url), &a);
  auto second = runInto(Transcription::transcript(url), &b);
  ASSERT_TRUE(TestSupport::waitUntil([&] { return a.done && b.done; }, 60000));
  ASSERT_TRUE(a.value && b.value);
  EXPECT_EQ(a.value->text, "Hello there.");
  EXPECT_EQ(b.value->words.size(), 2);
  EXPECT_EQ(backend().requests(kScribePath).size(), 1);
  EXPECT_EQ(progress, (QStringList{"Pulling the audio from interview", "Listening to interview"}));
  EXPECT_EQ(ready, (QList<QUrl>{url}));
  EXPECT_TRUE(leftovers().isEmpty());

  // Later calls answer from the cache, announcing it each time.
  ASSERT_TRUE(Transcription::cached(url));
  const auto again = outcome(Transcription::transcript(url));
  ASSERT_TRUE(again.value);
  EXPECT_EQ(again.value->words[1].speaker, "B");
  EXPECT_EQ(backend().requests(kScribePath).size(), 1);
  EXPECT_EQ(ready.size(), 2);
}

TEST_F(TranscriptionTest, ChunkPlanAndStitching) {
  using Range = Transcription::Range;
  EXPECT_EQ(Transcription::chunkPlan(2500), (QList<Range>{{0, 1200}, {1200, 1200}, {2400, 100}}));
  EXPECT_EQ(Transcription::chunkPlan(1200), (QList<Range>{{0, 1200}}));
  EXPECT_TRUE(Transcription::chunkPlan(0).isEmpty());

  Transcript first;
  first.text = "one";
  first.language = "en";
  first.words = {TranscriptWord{"one", 5, 5.5, "L"}};
  Transcript second;
  second.text = "two";
  second.words = {TranscriptWord{"two", 30, 30.5, "L"}, TranscriptWord{"x", 10, 10.2, {}}};
  const Transcript s = Transcription::stitch({first, second}, {0, 1200});
  EXPECT_EQ(s.text, "one two");
  EXPECT_EQ(s.language, "en");
  ASSERT_EQ(s.words.size(), 3);
  EXPECT_EQ(s.words[0].speaker, "L") << "chunk 0 keeps its labels";
  EXPECT_EQ(s.words[1].start, 1210);
  EXPECT_FALSE(s.words[1].speaker);
  EXPECT_EQ(s.words[2].start, 1230);
  EXPECT_EQ(s.words[2].end, 1230.5);
  EXPECT_EQ(s.words[2].speaker, "w1_L");
  ASSERT_TRUE(s.events) << "chunks without event lists stitch to an empty, present list";
  EXPECT_TRUE(s.events->isEmpty());
  EXPECT_THROW(Transcription::stitch({std::nullopt}, {0}), TranscriptionError);
}

TEST_F(TranscriptionTest, TooLargeAudioGoesUpInChunks) {
  const QString path = makeMedia(QDir(dir.path()), "long.mp4", 90, 1, true);
  const QUrl url = QUrl::fromLocalFile(path);
  // The whole file's audio size, then a limit it exceeds but a 30 s chunk
  // does not.
  auto whole = outcome(Transcription::extractCompressedAudio(url));
  ASSERT_TRUE(whole.value);
  const qint64 size = QFileInfo((*whole.value)->fileName()).size();
  ASSERT_GT(size, 0);
  Transcription::testing::setLimits({size * 6 / 10, 30});
  backend().setHandler(kScribePath, [](const StandInBackend::Request&) {
    return Reply::json(200, scribeReply({{"Hi.", 1.0, 1.5, "S"}}));
  });
  const auto out = outcome(Transcription::transcript(url), 120000);
  ASSERT_TRUE(out.value) << (out.transcriptionError()
                                 ? out.transcriptionError()->description().toStdString()
                                 : "");
  EXPECT_EQ(backend().requests(kScribePath).size(), 3);
  ASSERT_EQ(out.value->words.size(), 3);
  EXPECT_EQ(out.value->words[0].start, 1.0);
  EXPECT_EQ(out.value->words[0].speaker, "S");
  EXPECT_EQ(out.value->words[1].start, 31.0);
  EXPECT_EQ(out.value->words[1].speaker, "w1_S");
  EXPECT_EQ(out.value->words[2].start, 61.0);
  EXPECT_EQ(out.value->words[2].speaker, "w2_S");
  EXPECT_EQ(out.value->text, "Hi. Hi. Hi.");
  // Each chunk went up as its own small file.
  for (const StandInBackend::Request& r : backend().requests(kScribePath))
    EXPECT_LT(r.body.size(), size * 6 / 10 + 2000);
  EXPECT_EQ(progress, (QStringList{"Pulling the audio from long"}));
  whole.value->reset();
  EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(TranscriptionTest, FailuresLeaveNoTemporaryFileAndNoCache) {
  const QDir d(dir.path());
  // No sound at all.
  const QUrl silent = QUrl::fromLocalFile(makeMedia(d, "silent.mp4", 1, 0, true));
  const auto none = outcome(Transcription::transcript(silent));
  ASSERT_TRUE(none.transcriptionError());
  EXPECT_EQ(none.transcriptionError()->description(),
            "This media has no audio to transcribe: \"silent.mp4\" holds no sound track that can "
            "be decoded.");
  EXPECT_TRUE(leftovers().isEmpty());

  // The service refuses.
  const QUrl talk = QUrl::fromLocalFile(makeMedia(d, "talk.m4a", 1, 1));
  backend().enqueue(kScribePath, Reply::text(401, "Incorrect API key"));
  const auto refused = outcome(Transcription::transcript(talk));
  ASSERT_TRUE(refused.transcriptionError());
  EXPECT_EQ(refused.transcriptionError()->description(), "The transcription key is not working.");
  EXPECT_FALSE(Transcription::cached(talk));
  EXPECT_TRUE(leftovers().isEmpty());

  // Extraction cancelled part-way.
  CancelFlag cancel;
  cancel.cancel();
  const auto cancelled = outcome(Transcription::extractCompressedAudio(talk, std::nullopt, cancel));
  ASSERT_TRUE(cancelled.transcriptionError());
  EXPECT_TRUE(leftovers().isEmpty());

  // A file that is not media.
  QFile junk(d.filePath("junk.mov"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("junk");
  junk.close();
  const auto unreadable = outcome(Transcription::transcript(QUrl::fromLocalFile(junk.fileName())));
  ASSERT_TRUE(unreadable.transcriptionError());
  EXPECT_EQ(unreadable.transcriptionError()->kind(), Kind::extractionFailed);
  EXPECT_EQ(unreadable.transcriptionError()->description(),
            "\"junk.mov\" is not a picture, sound or movie file that can be read.");
  // A sound track that the header states and no sample backs: the reader
  // learns which file and why.
  const QString hollow = makeMedia(d, "hollow.m4a", 1, 1);
  ASSERT_TRUE(TestSupport::zeroSampleTables(hollow));
  const auto empty = outcome(Transcription::transcript(QUrl::fromLocalFile(hollow)));
  ASSERT_TRUE(empty.transcriptionError());
  EXPECT_EQ(empty.transcriptionError()->kind(), Kind::extractionFailed);
  EXPECT_EQ(empty.transcriptionError()->description(),
            "The sound of \"hollow.m4a\" could not be read: its sound tracks hold no samples.");
  EXPECT_TRUE(leftovers().isEmpty());
  EXPECT_TRUE(ready.isEmpty());
}

}  // namespace
