// The two speech-to-text requests against the loopback stand-in: the wire
// form, retries, the user texts and how replies become transcripts.

#include "Engine/Hosted/HostedRoutes.h"
#include "Engine/Speech/SpeechRequests.h"
#include "SpeechFixtures.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

using namespace SpeechFixtures;
using Reply = StandInBackend::Reply;
using Kind = TranscriptionError::Kind;

class SpeechRequestsTest : public ::testing::Test {
 protected:
  StandInRoutes routes;
  QTemporaryDir dir;
  QString audio;
  QByteArray audioBytes{"\x00\x01m4a-bytes\r\n--not-a-boundary\xff", 31};

  void SetUp() override {
    audio = dir.filePath("chunk.m4a");
    QFile f(audio);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(audioBytes);
  }
  StandInBackend& backend() { return routes.backend; }
};

TEST_F(SpeechRequestsTest, SendsEachRoutesFormByteForByte) {
  struct Case {
    const char* name;
    SpeechRequests::Service service;
    QString path;
    QByteArray fields;  // the form fields, with "B" standing for the boundary
  };
  const Case cases[] = {
      {"scribe", SpeechRequests::Service::scribe, kScribePath,
       "--B\r\nContent-Disposition: form-data; name=\"model_id\"\r\n\r\nscribe_v1\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"timestamps_granularity\"\r\n\r\nword\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"diarize\"\r\n\r\ntrue\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"tag_audio_events\"\r\n\r\ntrue\r\n"},
      {"whisper", SpeechRequests::Service::whisper, kWhisperPath,
       "--B\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\nwhisper-1\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"response_format\"\r\n\r\nverbose_json\r\n"
       "--B\r\nContent-Disposition: form-data; name=\"timestamp_granularities[]\"\r\n\r\nword\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend().enqueue(c.path, Reply::json(200, QJsonObject{{"text", "ok"}}));
    const auto out = outcome(SpeechRequests::request(c.service, audio));
    ASSERT_TRUE(out.value) << "the request failed";
    const QList<StandInBackend::Request> got = backend().requests(c.path);
    ASSERT_EQ(got.size(), 1);
    const StandInBackend::Request& r = got.last();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Authorization"), "Bearer token-1");
    EXPECT_EQ(r.header("apikey"), StandInBackend::anonKey().toUtf8());
    const QRegularExpressionMatch m =
        QRegularExpression(
            "^multipart/form-data; boundary=(qor-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
            "[0-9A-F]{4}-[0-9A-F]{12})$")
            .match(QString::fromUtf8(r.header("Content-Type")));
    ASSERT_TRUE(m.hasMatch()) << r.header("Content-Type").toStdString();
    const QByteArray boundary = m.captured(1).toUtf8();
    QByteArray expected = c.fields;
    expected.replace("--B\r\n", "--" + boundary + "\r\n");
    expected += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.m4a\"\r\n"
                "Content-Type: audio/m4a\r\n\r\n" +
                audioBytes + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(r.body, expected);
  }
}

TEST_F(SpeechRequestsTest, RetriesBusyAndFailingServiceTwiceWithGrowingPauses) {
  const QByteArray longBody = QByteArray("upstream exploded ") + QByteArray(300, 'x');
  backend().enqueue(kScribePath, Reply::text(503, "down"));
  backend().enqueue(kScribePath, Reply::text(503, "down"));
  backend().enqueue(kScribePath, Reply::json(200, scribeReply({{"Hello", 0.1, 0.4, "A"}})));
  const auto ok = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(ok.value);
  EXPECT_EQ(ok.value->text, "Hello");
  const auto sent = backend().requests(kScribePath);
  ASSERT_EQ(sent.size(), 3);
  EXPECT_GE(sent[1].receivedAtMs - sent[0].receivedAtMs, 1000);
  EXPECT_GE(sent[2].receivedAtMs - sent[1].receivedAtMs, 2000);

  // Three failures: the third body, cut to 200 characters (the last an
  // ellipsis).
  SpeechRequests::setRetryPause(std::chrono::milliseconds(10));
  for (int i = 0; i < 3; ++i) backend().enqueue(kScribePath, Reply::text(503, longBody));
  const auto failed = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(failed.transcriptionError());
  EXPECT_EQ(failed.transcriptionError()->kind(), Kind::api);
  EXPECT_EQ(failed.transcriptionError()->description(),
            "Transcription failed: " + QString::fromUtf8(longBody.first(199)) + QChar(0x2026));
  EXPECT_EQ(backend().requests(kScribePath).size(), 6);
}

TEST_F(SpeechRequestsTest, RefusalsBecomeUserTexts) {
  SpeechRequests::setRetryPause(std::chrono::milliseconds(10));
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    QString text;
    int sends;
    Kind kind = Kind::api;
  };
  const Case cases[] = {
      {"bad key at once", 401, R"({"error":"Incorrect API key provided"})",
       "The transcription key is not working.", 1},
      {"invalid_api_key wins over rate_limit", 400, "invalid_api_key rate_limit",
       "The transcription key is not working.", 1},
      {"status 429 is busy", 429, "slow down",
       "Transcription is very busy right now. Try again in a moment.", 3},
      {"rate_limit body is busy", 400, R"({"code":"rate_limit_exceeded"})",
       "Transcription is very busy right now. Try again in a moment.", 1},
      {"a 400 that quotes 429 is not busy", 400, R"({"error":"value 4290 out of range"})",
       "Transcription failed: value 4290 out of range", 1},
      // The service's own words, never its JSON.
      {"a gateway's message", 400, R"({"code":"BAD","message":"Body too short"})",
       "Transcription failed: Body too short", 1},
      {"JSON without a sentence stays whole", 400, R"({"code":7})",
       R"(Transcription failed: {"code":7})", 1},
      {"no such route", 404, R"({"error":"no such route in the stand-in"})",
       "Transcription failed: no such route in the stand-in", 1, Kind::noService},
      {"no such function", 404,
       R"({"code":"NOT_FOUND","message":"Requested function was not found"})",
       "Transcription failed: Requested function was not found", 1, Kind::noService},
      {"not UTF-8", 400, QByteArray("\xff\xfe", 2), "Transcription failed: HTTP 400", 1},
      {"a page's markup stripped", 400, "<html><body><h1>Bad</h1>\n request</body></html>",
       "Transcription failed: Bad request", 1},
  };
  int sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.sends; ++i)
      backend().enqueue(kWhisperPath, Reply::text(c.status, c.body));
    const auto out = outcome(SpeechRequests::requestWhisper(audio));
    ASSERT_TRUE(out.transcriptionError());
    EXPECT_EQ(out.transcriptionError()->description(), c.text);
    EXPECT_EQ(out.transcriptionError()->kind(), c.kind);
    sent += c.sends;
    EXPECT_EQ(backend().requests(kWhisperPath).size(), sent);
  }
}

TEST_F(SpeechRequestsTest, RepliesBecomeTranscripts) {
  // A 200 that is an HTML page is a decoding error, not a user text.
  backend().enqueue(kScribePath, Reply::text(200, "<html><body>Gateway</body></html>"));
  const auto html = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(html.transcriptionError());
  EXPECT_EQ(html.transcriptionError()->kind(), Kind::decoding);

  const QJsonArray scribeWords{
      QJsonObject{
          {"text", " Hi\t"}, {"start", 0.1}, {"end", 0.3}, {"type", "word"}, {"speaker_id", "s0"}},
      QJsonObject{{"text", "  "}, {"start", 0.3}, {"end", 0.35}, {"type", "word"}},
      QJsonObject{{"text", "(Laughter)"}, {"start", 0.4}, {"end", 1.0}, {"type", "audio_event"}},
      QJsonObject{{"text", "[ ]"}, {"start", 1.0}, {"end", 1.1}, {"type", "audio_event"}},
      QJsonObject{{"text", " "}, {"start", 1.1}, {"end", 1.2}, {"type", "spacing"}},
      QJsonObject{{"text", "there"}, {"start", 1.2}, {"end", 1.5}},
      QJsonObject{{"text", "cut"}, {"start", 1.6}},
  };
  backend().enqueue(kScribePath, Reply::json(200, QJsonObject{{"text", " Hi there \n"},
                                                              {"language_code", "en"},
                                                              {"words", scribeWords}}));
  const auto scribe = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(scribe.value);
  const Transcript& s = *scribe.value;
  ASSERT_EQ(s.words.size(), 2) << "space-only and unfinished words dropped";
  EXPECT_EQ(s.words[0].text, "Hi");
  EXPECT_EQ(s.words[0].speaker, "s0");
  EXPECT_EQ(s.words[1].text, "there");
  EXPECT_FALSE(s.words[1].speaker);
  EXPECT_EQ(s.text, "Hi there");
  EXPECT_EQ(s.language, "en");
  ASSERT_TRUE(s.events);
  EXPECT_EQ(*s.events, (QList<TranscriptEvent>{{"laughter", 0.4, 1.0}}));

  const QJsonArray whisperWords{QJsonObject{{"word", " so "}, {"start", 0.0}, {"end", 0.2}},
                                QJsonObject{{"word", "  "}, {"start", 0.2}, {"end", 0.3}}};
  backend().enqueue(kWhisperPath, Reply::json(200, QJsonObject{{"text", "  so \n"},
                                                               {"language", "english"},
                                                               {"words", whisperWords}}));
  const auto whisper = outcome(SpeechRequests::requestWhisper(audio));
  ASSERT_TRUE(whisper.value);
  ASSERT_EQ(whisper.value->words.size(), 2) << "a space-only word is kept, empty";
  EXPECT_EQ(whisper.value->words[0].text, "so");
  EXPECT_EQ(whisper.value->words[1].text, "");
  EXPECT_EQ(whisper.value->text, "so");
  EXPECT_EQ(whisper.value->language, "english");
  EXPECT_FALSE(whisper.value->events);

  // A scribe reply without word tokens keeps its trimmed text.
  backend().enqueue(kScribePath, Reply::json(200, QJsonObject{{"text", "  music only \n"}}));
  const auto bare = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(bare.value);
  EXPECT_EQ(bare.value->text, "music only");
  EXPECT_TRUE(bare.value->words.isEmpty());
}

// A word time no file has (1e20 s, negative) refuses the whole reply with
// the key path, on both routes; a word without a time is still passed over.
TEST_F(SpeechRequestsTest, RepliesWithTimesOutsideAnyFileAreRefused) {
  struct Case {
    const char* name;
    bool scribe;
    QJsonObject word;
    const char* path;
  };
  const Case cases[] = {
      {"scribe start at 1e20", true, QJsonObject{{"text", "a"}, {"start", 1e20}, {"end", 1e20}},
       "words[1].start"},
      {"scribe negative end", true, QJsonObject{{"text", "a"}, {"start", 0.5}, {"end", -3}},
       "words[1].end"},
      {"scribe event at 1e20", true,
       QJsonObject{{"text", "(laughs)"}, {"start", 1}, {"end", 1e20}, {"type", "audio_event"}},
       "words[1].end"},
      {"whisper start at 1e20", false, QJsonObject{{"word", "a"}, {"start", 1e20}, {"end", 1e20}},
       "words[1].start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject fine = c.scribe ? QJsonObject{{"text", "ok"}, {"start", 0.0}, {"end", 0.2}}
                                      : QJsonObject{{"word", "ok"}, {"start", 0.0}, {"end", 0.2}};
    const QJsonObject reply{{"text", "ok a"}, {"words", QJsonArray{fine, c.word}}};
    backend().enqueue(c.scribe ? kScribePath : kWhisperPath, Reply::json(200, reply));
    const auto got = outcome(c.scribe ? SpeechRequests::requestScribe(audio)
                                      : SpeechRequests::requestWhisper(audio));
    ASSERT_TRUE(got.transcriptionError());
    EXPECT_EQ(got.transcriptionError()->kind(), Kind::decoding);
    EXPECT_TRUE(got.transcriptionError()->description().contains(QLatin1String(c.path)))
        << got.transcriptionError()->description().toStdString();
    EXPECT_TRUE(got.transcriptionError()->description().contains(u"not a time in the file"));
  }
}

TEST_F(SpeechRequestsTest, NoRouteOrUnreadableAudioSendsNothing) {
  const auto missing = outcome(SpeechRequests::requestScribe(dir.filePath("gone.m4a")));
  ASSERT_TRUE(missing.transcriptionError());
  EXPECT_EQ(missing.transcriptionError()->kind(), Kind::fileRead);
  HostedRoutes::install({});
  const auto signedOut = outcome(SpeechRequests::requestScribe(audio));
  ASSERT_TRUE(signedOut.transcriptionError());
  EXPECT_EQ(signedOut.transcriptionError()->description(),
            "Sign in to use qor (Settings, account section).");
  EXPECT_EQ(signedOut.transcriptionError()->kind(), Kind::noService);
  EXPECT_TRUE(backend().requests().isEmpty());
}

}  // namespace
