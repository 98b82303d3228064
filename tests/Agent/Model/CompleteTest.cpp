#include "Agent/Model/AnthropicClient.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using Reply = StandInBackend::Reply;

namespace {

const QString kRoute = QStringLiteral("/functions/v1/qor-ai");

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

class Completion : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  // The answer, or "error: <message>".
  QString ask() {
    try {
      return AgentTestSupport::await(
          AnthropicClient::complete(QStringLiteral("Rank these."), QStringLiteral("a, b"),
                                    QStringLiteral("claude-haiku-4-5-20251001"), 300));
    } catch (const AnthropicClient::ClientError& e) {
      return QStringLiteral("error: ") + e.message;
    } catch (const AnthropicClient::TransportError&) {
      return QStringLiteral("transport error");
    }
  }

  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
};

}  // namespace

TEST_F(Completion, AnswersAndFailures) {
  const QString kLong(3 << 20, u'z');
  const QJsonObject ok = object(
      R"({"content":[{"type":"text","text":"b"},{"type":"tool_use","id":"t","name":"x","input":{}},
                                                {"type":"text","text":", a"}]})");
  struct Case {
    const char* name;
    QList<Reply> replies;
    QString answer;
    int requests;
  };
  const Case cases[] = {
      {"texts joined without separator", {Reply::json(200, ok)}, "b, a", 1},
      {"empty content", {Reply::json(200, object(R"({"content":[]})"))}, "", 1},
      {"missing content",
       {Reply::json(200, object(R"({"id":"m"})"))},
       "error: Malformed response",
       1},
      {"content not objects",
       {Reply::json(200, object(R"({"content":["b"]})"))},
       "error: Malformed response",
       1},
      {"body not JSON", {Reply::text(200, "hello")}, "error: Malformed response", 1},
      {"429 then success", {Reply::text(429, ""), Reply::json(200, ok)}, "b, a", 2},
      {"503 twice", {Reply::text(503, ""), Reply::text(503, "")}, "error: Request kept failing", 2},
      {"400 is not retried", {Reply::text(400, "bad")}, "error: Request failed (400)", 1},
      {"time-out is the network's error, not retried", {Reply::silent()}, "transport error", 1},
      // Read as it comes, past Qt's read buffer, and within the JSON cap.
      {"an answer larger than the read buffer",
       {Reply::json(200, QJsonObject{{"content", QJsonArray{QJsonObject{{"text", kLong}}}}})},
       kLong,
       1},
      {"an answer without end",
       {Reply::endless(200, "application/json", QByteArray(64 << 10, ' '))},
       "error: The model's reply passed 8 MiB, so I stopped it.",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInBackend fresh;
    fresh.useAsBackend();
    for (const Reply& r : c.replies) fresh.enqueue(kRoute, r);
    EXPECT_EQ(ask(), c.answer);
    EXPECT_EQ(fresh.requests(kRoute).size(), c.requests);
  }
}

TEST_F(Completion, SendsThePlainBodyAndWaitsBeforeItsRetry) {
  backend.enqueue(kRoute, Reply::text(529, ""));
  backend.enqueue(kRoute, Reply::json(200, object(R"({"content":[{"type":"text","text":"ok"}]})")));
  EXPECT_EQ(ask(), "ok");
  const QList<StandInBackend::Request> sent = backend.requests(kRoute);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_GE(sent[1].receivedAtMs - sent[0].receivedAtMs, 40);  // the injected 0.8 s
  EXPECT_EQ(sent[0].json(),
            object(R"({"model":"claude-haiku-4-5-20251001","max_tokens":300,"system":"Rank these.",
                                       "messages":[{"role":"user","content":"a, b"}]})"));
  EXPECT_EQ(sent[0].body, sent[1].body);
  EXPECT_EQ(AnthropicClient::Timing{}.completeRetryWait.count(), 800);
}
