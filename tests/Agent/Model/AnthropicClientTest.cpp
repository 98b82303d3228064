#include "Agent/Account/QorProxy.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/MessagesWire.h"
#include "Agent/Model/StreamFixtures.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTimer>

using AnthropicClient::StepResponse;
using Reply = StandInBackend::Reply;

namespace {

const QString kRoute = QStringLiteral("/functions/v1/qor-ai");
const QString kBusy =
    QStringLiteral("qor is very busy right now. Give it a few seconds and try again.");

struct Outcome {
  std::optional<StepResponse> response;
  QString error;  // ClientError message
  bool cancelled = false;
  QStringList pieces;  // every text piece delivered
  QString visible;     // live text as a chat bubble shows it
  QStringList tools;
  int restarts = 0;
};

QJsonArray history() {
  return QJsonDocument::fromJson(R"([
      {"role":"user","content":"one"},{"role":"assistant","content":[{"type":"text","text":"a"}]},
      {"role":"user","content":"two"},{"role":"assistant","content":[{"type":"text","text":"b"}]},
      {"role":"user","content":"three"},{"role":"assistant","content":[{"type":"text","text":"c"}]},
      {"role":"user","content":"four"}])")
      .array();
}

class ModelClient : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
    QorProxy::clearRunToken();
    CrashSentry::runEnded();
    UserDefaults::standard().remove(QStringLiteral("qor.analyticsOptOut"));
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  Outcome step(const QString& model = QStringLiteral("claude-sonnet-5"),
               CancelSignal* cancel = nullptr) {
    Outcome out;
    AnthropicClient::StepCallbacks callbacks{[&](const QString& t) {
                                               out.pieces << t;
                                               out.visible += t;
                                             },
                                             [&](const QString& t) { out.tools << t; },
                                             [&] {
                                               ++out.restarts;
                                               out.visible.clear();
                                             }};
    try {
      out.response = AgentTestSupport::await(
          AnthropicClient::step(QStringLiteral("You edit video."), QJsonArray{}, history(),
                                QStringLiteral("medium"), model, callbacks, cancel));
    } catch (const AnthropicClient::ClientError& e) {
      out.error = e.message;
    } catch (const AnthropicClient::Cancelled&) {
      out.cancelled = true;
    }
    return out;
  }

  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session(QStringLiteral("user-token"))};
};

}  // namespace

TEST_F(ModelClient, StreamsAReplyAndSendsTheMarkedRequest) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::toolReply(), 7, 1));
  const Outcome out = step();
  ASSERT_TRUE(out.response) << out.error.toStdString();
  EXPECT_EQ(out.response->stopReason, "tool_use");
  EXPECT_EQ(out.response->contentBlocks.size(), 4);
  EXPECT_EQ(out.pieces, QStringList{"Splitting now."});
  EXPECT_EQ(out.tools, (QStringList{"split_clip", "web_search"}));

  const QList<StandInBackend::Request> sent = backend.requests(kRoute);
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject body = sent[0].json();
  EXPECT_EQ(body["system"].toArray()[0].toObject()["cache_control"].toObject(),
            QJsonDocument::fromJson(R"({"type":"ephemeral","ttl":"1h"})").object());
  QList<int> marked;
  const QJsonArray messages = body["messages"].toArray();
  for (int i = 0; i < messages.size(); ++i)
    if (messages[i].toObject()["content"].toArray().last().toObject().contains("cache_control"))
      marked << i;
  EXPECT_EQ(marked, (QList<int>{2, 4, 6}));
  EXPECT_EQ(body["max_tokens"].toInt(), 32000);
  EXPECT_EQ(body["thinking"].toObject()["type"].toString(), "adaptive");
}

TEST_F(ModelClient, ToolInputCutByTheOutputLimitIsReported) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::cutToolReply(), 7));
  const Outcome out = step();
  ASSERT_TRUE(out.response) << out.error.toStdString();
  EXPECT_EQ(out.response->stopReason, "max_tokens");
  EXPECT_EQ(out.response->truncatedToolIds, QSet<QString>{"toolu_cut"});
  EXPECT_EQ(out.response->contentBlocks[1].toObject()["input"].toObject(), QJsonObject{});
  EXPECT_EQ(out.response->contentBlocks[0].toObject()["text"].toString(), "Adding the title.");
}

TEST_F(ModelClient, HaikuGetsSmallLimitAndNoThinking) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  ASSERT_TRUE(step(QStringLiteral("claude-haiku-4-5-20251001")).response);
  const QJsonObject body = backend.requests(kRoute).at(0).json();
  EXPECT_EQ(body["model"].toString(), "claude-haiku-4-5-20251001");
  EXPECT_EQ(body["max_tokens"].toInt(), 8192);
  EXPECT_FALSE(body.contains("thinking"));
  EXPECT_FALSE(body.contains("output_config"));
}

TEST_F(ModelClient, HeadersFollowRunTokenAndAnalyticsOptOut) {
  backend.enqueue(kRoute,
                  Reply::events(StreamFixtures::textReply()).withHeader("x-qor-run", "run-42"));
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  ASSERT_TRUE(step().response);
  ASSERT_TRUE(step().response);
  UserDefaults::standard().setBool(QStringLiteral("qor.analyticsOptOut"), true);
  ASSERT_TRUE(step().response);
  UserDefaults::standard().remove(QStringLiteral("qor.analyticsOptOut"));

  const QList<StandInBackend::Request> sent = backend.requests(kRoute);
  ASSERT_EQ(sent.size(), 3);
  for (const auto& r : sent) {
    EXPECT_EQ(r.header("authorization"), "Bearer user-token");
    EXPECT_EQ(r.header("apikey"), StandInBackend::anonKey().toUtf8());
    EXPECT_EQ(r.header("content-type"), "application/json");
  }
  EXPECT_FALSE(sent[0].hasHeader("x-qor-run"));
  EXPECT_EQ(sent[1].header("x-qor-run"), "run-42");
  EXPECT_FALSE(sent[1].hasHeader("x-qor-no-trace"));
  EXPECT_EQ(sent[2].header("x-qor-no-trace"), "1");
  // Nothing else of ours goes on the wire; the rest is what HTTP itself needs.
  const QSet<QByteArray> transport{
      "host", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
  auto ownHeaders = [&](const StandInBackend::Request& r) {
    QByteArrayList names;
    for (auto it = r.headers.keyBegin(); it != r.headers.keyEnd(); ++it)
      if (!transport.contains(*it)) names << *it;
    return names.join(' ');  // the map keeps names sorted
  };
  EXPECT_EQ(ownHeaders(sent[0]), "apikey authorization content-type");
  EXPECT_EQ(ownHeaders(sent[1]), "apikey authorization content-type x-qor-run");
  EXPECT_EQ(ownHeaders(sent[2]), "apikey authorization content-type x-qor-no-trace x-qor-run");
  EXPECT_EQ(UserDefaults::standard().integer(QStringLiteral("qor.pendingRunSteps")), 3);
}

// A reply's signed thinking block without text goes back in the next request
// exactly as it came, and no request carries an empty text block.
TEST_F(ModelClient, SignedThinkingWithoutTextReachesTheNextRequest) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::signedEmptyThinkingReply(), 7));
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  const QJsonObject thinking =
      QJsonDocument::fromJson(R"({"type":"thinking","thinking":"","signature":"EuYBCkQYAiJA"})")
          .object();

  QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "Undo that."}}};
  const StepResponse first = AgentTestSupport::await(
      AnthropicClient::step("You edit video.", {}, messages, "medium", "claude-sonnet-5"));
  ASSERT_EQ(first.contentBlocks.size(), 2);
  EXPECT_EQ(first.contentBlocks[0].toObject(), thinking);
  messages.append(QJsonObject{{"role", "assistant"}, {"content", first.contentBlocks}});
  messages.append(
      QJsonObject{{"role", "user"},
                  {"content", QJsonArray{MessagesWire::toolResultBlock(QJsonValue(), "toolu_t"),
                                         QJsonObject{{"type", "text"}, {"text", ""}}}}});
  AgentTestSupport::await(
      AnthropicClient::step("You edit video.", {}, messages, "medium", "claude-sonnet-5"));

  const QJsonArray sent = backend.requests(kRoute).at(1).json()["messages"].toArray();
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[1].toObject()["content"].toArray()[0].toObject(), thinking);
  const QJsonArray results = sent[2].toObject()["content"].toArray();
  ASSERT_EQ(results.size(), 1);
  EXPECT_EQ(results[0].toObject()["content"].toString(), "{}");
}

// A long body that is already there when reading starts is read in slices,
// with the event loop running between them, and nothing of it is lost.
TEST_F(ModelClient, ALongBodyArrivingAtOnceIsReadWhole) {
  using StreamFixtures::event;
  QByteArray stream =
      event("message_start", R"({"type":"message_start","message":{"usage":{"input_tokens":3}}})") +
      event(
          "content_block_start",
          R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  const QByteArray piece(60, 'w');
  const int pieces = 3000;  // about 330 KiB of events
  for (int i = 0; i < pieces; ++i)
    stream +=
        event("content_block_delta",
              R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
                  piece + R"("}})");
  stream +=
      event(
          "message_delta",
          R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":9}})") +
      event("message_stop", R"({"type":"message_stop"})");
  backend.enqueue(kRoute, Reply::events(stream));

  const Outcome out = step();
  ASSERT_TRUE(out.response) << out.error.toStdString();
  EXPECT_EQ(out.pieces.size(), pieces);
  EXPECT_EQ(out.response->contentBlocks[0].toObject()["text"].toString().size(),
            qsizetype(pieces) * piece.size());
  EXPECT_EQ(out.response->usage.outputTokens, 9);
}

TEST_F(ModelClient, RetriesAndFinalMessages) {
  const QByteArray longBody(1000, 'e');
  struct Case {
    const char* name;
    QList<Reply> replies;
    QString error;  // empty: success
    int requests;
  };
  const Case cases[] = {
      {"429 four times",
       {Reply::text(429, "{}"), Reply::text(429, "{}"), Reply::text(429, "{}"),
        Reply::text(429, "{}")},
       kBusy,
       4},
      {"the last failure decides",
       {Reply::text(503, ""), Reply::text(503, ""), Reply::text(503, ""), Reply::text(429, "")},
       kBusy,
       4},
      {"500 four times",
       {Reply::text(500, ""), Reply::text(500, ""), Reply::text(500, ""), Reply::text(500, "")},
       "qor hit a temporary server problem (500). Try again in a moment.",
       4},
      {"504 is not retried",
       {Reply::text(504, "gateway\nslow")},
       "Model request failed (504): gatewayslow",
       1},
      {"400 keeps 200 characters of the body, cleaned",
       {Reply::text(400, longBody)},
       "Model request failed (400): " + QString(199, QLatin1Char('e')) + QChar(0x2026),
       1},
      {"400 with a page: its markup stripped",
       {Reply::text(400, "<html><body><h1>Bad</h1>\n<p>request</p></body></html>")},
       "Model request failed (400): Badrequest",
       1},
      {"dropped streams then success",
       {Reply::events(StreamFixtures::textReply().left(200)).thenCut(),
        Reply::events(StreamFixtures::textReply().left(300)).thenCut(),
        Reply::events(StreamFixtures::textReply())},
       {},
       3},
      {"a body closed before message_stop counts as dropped",
       {Reply::events(QByteArray(StreamFixtures::textReply())
                          .replace("event: message_stop", "event: other")
                          .replace(R"({"type":"message_stop"})", "{}")),
        Reply::events(StreamFixtures::textReply())},
       {},
       2},
      {"a body whose last event has no blank line after it counts as dropped",
       {Reply::events(StreamFixtures::textReply().chopped(1)),
        Reply::events(StreamFixtures::textReply())},
       {},
       2},
      {"dropped four times",
       {Reply::events("data: {}\n").thenCut(), Reply::events("data: {}\n").thenCut(),
        Reply::events("data: {}\n").thenCut(), Reply::events("data: {}\n").thenCut()},
       "The connection dropped mid-response and retries failed. Check your network and send the "
       "message again.",
       4},
      {"mid-stream overload is retried, never a finish",
       {Reply::events(StreamFixtures::errorReply("overloaded_error")),
        Reply::events(StreamFixtures::textReply())},
       {},
       2},
      {"mid-stream overload every time",
       {Reply::events(StreamFixtures::errorReply("overloaded_error")),
        Reply::events(StreamFixtures::errorReply("overloaded_error")),
        Reply::events(StreamFixtures::errorReply("overloaded_error")),
        Reply::events(StreamFixtures::errorReply("overloaded_error"))},
       kBusy,
       4},
      {"mid-stream request error is not retried",
       {Reply::events(StreamFixtures::errorReply("invalid_request_error"))},
       "Model request failed (400): "
       "{\"type\":\"error\",\"error\":{\"type\":\"invalid_request_error\",\"message\":"
       "\"Overloaded\"}}",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInBackend fresh;
    fresh.useAsBackend();
    for (const Reply& r : c.replies) fresh.enqueue(kRoute, r);
    const Outcome out = step();
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.response.has_value(), c.error.isEmpty());
    EXPECT_EQ(fresh.requests(kRoute).size(), c.requests);
  }
}

TEST_F(ModelClient, RetryWaitsDoubleEachTime) {
  for (int i = 0; i < 4; ++i) backend.enqueue(kRoute, Reply::text(429, ""));
  AnthropicClient::Timing t = AgentTestSupport::fastTiming();
  t.retryUnit = std::chrono::milliseconds(60);
  AnthropicClient::setTiming(t);
  EXPECT_EQ(step().error, kBusy);
  const QList<StandInBackend::Request> sent = backend.requests(kRoute);
  ASSERT_EQ(sent.size(), 4);
  const qint64 gaps[] = {sent[1].receivedAtMs - sent[0].receivedAtMs,
                         sent[2].receivedAtMs - sent[1].receivedAtMs,
                         sent[3].receivedAtMs - sent[2].receivedAtMs};
  // Timestamps are whole milliseconds on both ends: allow a little slack.
  EXPECT_GE(gaps[0], 60 - 3);
  EXPECT_GE(gaps[1], 120 - 3);
  EXPECT_GE(gaps[2], 240 - 3);

  AnthropicClient::Timing production;
  for (int counter = 0; counter < 3; ++counter) {
    const qint64 low = AnthropicClient::retryWait(counter, production, 0.0).count();
    const qint64 high = AnthropicClient::retryWait(counter, production, 0.999).count();
    EXPECT_EQ(low, 1000 << counter);
    EXPECT_LE(high, (1000 << counter) + 500);
  }
}

TEST_F(ModelClient, RetriedAttemptRestartsTheLiveText) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::errorReply("overloaded_error")));
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  const Outcome out = step();
  ASSERT_TRUE(out.response);
  EXPECT_EQ(out.restarts, 1);
  EXPECT_EQ(out.visible, "Hello café 日本 🎬");
  EXPECT_EQ(out.pieces.first(), "Half a thou");
}

TEST_F(ModelClient, SilentStreamIsAbandonedAndResent) {
  backend.enqueue(kRoute, Reply::silent());
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply()));
  const Outcome out = step();
  ASSERT_TRUE(out.response) << out.error.toStdString();
  const QList<StandInBackend::Request> sent = backend.requests(kRoute);
  ASSERT_EQ(sent.size(), 2);
  EXPECT_GE(sent[1].receivedAtMs - sent[0].receivedAtMs, 300);  // the silence limit

  // In production a silent reply is given up between 120 and 130 s.
  const AnthropicClient::Timing production;
  EXPECT_EQ(production.silenceLimit, std::chrono::seconds(120));
  EXPECT_EQ(production.watchdogTick, std::chrono::seconds(10));
}

TEST_F(ModelClient, SlowButLivelyStreamIsNeverAbandoned) {
  // Pings every 100 ms for about a second: far longer than the 300 ms
  // silence limit, but never silent for that long.
  const QByteArray ping = StreamFixtures::event("ping", R"({"type":"ping"})");
  Reply reply = Reply::events(StreamFixtures::textReply());
  for (int i = 0; i < 10; ++i) reply.parts.insert(0, {ping, 100});
  backend.enqueue(kRoute, reply);
  const Outcome out = step();
  ASSERT_TRUE(out.response) << out.error.toStdString();
  EXPECT_EQ(backend.requests(kRoute).size(), 1);
}

TEST_F(ModelClient, CancellingWhileStreamingEndsAtOnce) {
  backend.enqueue(kRoute, Reply::events(StreamFixtures::textReply().left(150)).thenHold());
  CancelSignal cancel;
  QTimer::singleShot(100, &cancel, &CancelSignal::cancel);
  const Outcome out = step(QStringLiteral("claude-sonnet-5"), &cancel);
  EXPECT_TRUE(out.cancelled);
  EXPECT_TRUE(out.error.isEmpty());
  EXPECT_EQ(backend.requests(kRoute).size(), 1);
}

TEST_F(ModelClient, UnreachableBackendGivesTheConnectionMessage) {
  const quint16 closedPort = [] {
    StandInBackend gone;
    return gone.port();
  }();
  qputenv("QOR_BACKEND_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(closedPort));
  EXPECT_EQ(step().error, "Couldn't reach qor's brain. Check your connection and try again.");
}

TEST_F(ModelClient, SignedOutFailsBeforeSending) {
  account.account().signOut();
  EXPECT_EQ(step().error, "Sign in to use qor (Settings, account section).");
  EXPECT_TRUE(backend.requests().isEmpty());
}
