// The model rerank of footage hits: the request it sends, how a reply's
// scores blend with the lexical ones, and every failure giving the hits
// back in their lexical order.

#include "Agent/Executor/Tools/Footage/FootageRerank.h"

#include "Agent/Model/AnthropicClient.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using FootageSearch::Hit;
using Reply = StandInBackend::Reply;

const QString kRoute = QStringLiteral("/functions/v1/qor-ai");

QList<Hit> fiveHits() {
  QList<Hit> hits;
  for (int i = 0; i < 5; ++i)
    hits << Hit{QStringLiteral("M%1").arg(i),
                QStringLiteral("take%1.mov").arg(i),
                i * 10.0,
                i * 10.0 + 4,
                QStringLiteral("line %1").arg(i),
                "transcript",
                0.5};
  return hits;
}

QList<double> scores(const QList<Hit>& hits) {
  QList<double> out;
  for (const Hit& h : hits) out << h.score;
  return out;
}

TEST(FootageRerankReply, ModelScoresBlendWithTheLexicalOnes) {
  struct Case {
    const char* name;
    QString reply;
    bool reranked;
    QList<double> scores;  // in the returned order
    QList<QString> order;  // mediaIds, when it matters
  };
  const QList<Case> cases{
      {"80 -> 0.68", R"([{"i": 0, "score": 80}])", true, {0.68, 0.5, 0.5, 0.5, 0.5}, {}},
      {"150 -> 0.8", R"([{"i": 0, "score": 150}])", true, {0.8, 0.5, 0.5, 0.5, 0.5}, {}},
      {"-20 -> 0.2, sorted last",
       R"([{"i": 0, "score": -20}])",
       true,
       {0.5, 0.5, 0.5, 0.5, 0.2},
       {"M1", "M2", "M3", "M4", "M0"}},
      {"prose and a fence around the list",
       "Sure!\n```json\n[{\"i\": 3, \"score\": 100}]\n```\nDone.",
       true,
       {0.8, 0.5, 0.5, 0.5, 0.5},
       {"M3", "M0", "M1", "M2", "M4"}},
      {"an index named twice blends twice",
       R"([{"i": 1, "score": 100}, {"i": 1, "score": 100}])",
       true,
       {0.92, 0.5, 0.5, 0.5, 0.5},
       {"M1", "M0", "M2", "M3", "M4"}},
      {"i as text, i out of range, score missing: nothing applied",
       R"([{"i": "2", "score": 90}, {"i": 7, "score": 90}, {"i": 1}])",
       false,
       {0.5, 0.5, 0.5, 0.5, 0.5},
       {"M0", "M1", "M2", "M3", "M4"}},
      {"a fraction of i is dropped",
       R"([{"i": 2.9, "score": 100}])",
       true,
       {0.8, 0.5, 0.5, 0.5, 0.5},
       {"M2", "M0", "M1", "M3", "M4"}},
      {"no JSON", "I cannot rank these.", false, {0.5, 0.5, 0.5, 0.5, 0.5}, {}},
      {"not a list of objects",
       R"([1, {"i": 0, "score": 90}])",
       false,
       {0.5, 0.5, 0.5, 0.5, 0.5},
       {}},
      {"an object, not a list", R"({"i": 0, "score": 90})", false, {0.5, 0.5, 0.5, 0.5, 0.5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FootageRerank::Outcome out = FootageRerank::apply(c.reply, fiveHits());
    EXPECT_EQ(out.reranked, c.reranked);
    EXPECT_EQ(scores(out.hits), c.scores);
    if (c.order.isEmpty()) continue;
    QList<QString> order;
    for (const Hit& h : out.hits) order << h.mediaId;
    EXPECT_EQ(order, c.order);
  }
}

TEST(FootageRerankReply, WhyIsAddedToTheEvidenceUpToSixtyCharacters) {
  const QString why = QString(80, QLatin1Char('w'));
  const QJsonArray reply{QJsonObject{{"i", 0}, {"score", 50}, {"why", why}},
                         QJsonObject{{"i", 1}, {"score", 50}, {"why", ""}}};
  const FootageRerank::Outcome out = FootageRerank::apply(
      QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)), fiveHits());
  EXPECT_EQ(out.hits.at(0).evidence, QStringLiteral("line 0 \u2014 ") + QString(60, 'w'));
  EXPECT_EQ(out.hits.at(1).evidence, "line 1");
}

TEST(FootageRerankReply, CandidateLinesCarryTimesWithOneDecimal) {
  const Hit hit{"M", "beach.mov", 12.34, 14, "She laughs\nat the sea", "moment", 0.4};
  EXPECT_EQ(FootageRerank::candidateLine(3, hit),
            "[3] beach.mov moment 12.3-14.0s: She laughs at the sea");
}

class FootageRerankRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  FootageRerank::Outcome rerank(const QList<Hit>& hits) {
    return AgentTestSupport::await(FootageRerank::rerank("she laughs on the beach", hits));
  }

  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
};

TEST_F(FootageRerankRequest, SendsTheQueryAndOneLinePerHit) {
  backend.enqueue(
      kRoute,
      Reply::json(200, QJsonObject{{"content", QJsonArray{QJsonObject{
                                                   {"type", "text"},
                                                   {"text", R"([{"i": 4, "score": 100}])"}}}}}));
  const FootageRerank::Outcome out = rerank(fiveHits());
  EXPECT_TRUE(out.reranked);
  EXPECT_EQ(out.hits.at(0).mediaId, "M4");
  ASSERT_EQ(backend.requests(kRoute).size(), 1);
  const QJsonObject body = backend.requests(kRoute).at(0).json();
  EXPECT_EQ(body["model"].toString(), "claude-haiku-4-5-20251001");
  EXPECT_EQ(body["max_tokens"].toInt(), 800);
  const QString user = body["messages"][0]["content"].isString()
                           ? body["messages"][0]["content"].toString()
                           : body["messages"][0]["content"][0]["text"].toString();
  EXPECT_EQ(user,
            "Query: she laughs on the beach\n\nCandidates:\n"
            "[0] take0.mov transcript 0.0-4.0s: line 0\n"
            "[1] take1.mov transcript 10.0-14.0s: line 1\n"
            "[2] take2.mov transcript 20.0-24.0s: line 2\n"
            "[3] take3.mov transcript 30.0-34.0s: line 3\n"
            "[4] take4.mov transcript 40.0-44.0s: line 4");
  EXPECT_TRUE(QJsonDocument(body).toJson().contains("You rerank footage search results"));
}

TEST_F(FootageRerankRequest, OneHitAndFailedRequestsKeepTheLexicalOrder) {
  const QList<Hit> one = fiveHits().mid(0, 1);
  const FootageRerank::Outcome alone = rerank(one);
  EXPECT_FALSE(alone.reranked);
  EXPECT_EQ(alone.hits, one);
  EXPECT_TRUE(backend.requests(kRoute).isEmpty());

  backend.enqueue(kRoute, Reply::text(500, "down"));
  backend.enqueue(kRoute, Reply::text(500, "down"));
  const FootageRerank::Outcome failed = rerank(fiveHits());
  EXPECT_FALSE(failed.reranked);
  EXPECT_EQ(failed.hits, fiveHits());
}

TEST(FootageRerankSignedOut, GivesTheHitsBackWithoutARequest) {
  StandInBackend backend;
  backend.useAsBackend();
  const FootageRerank::Outcome out =
      AgentTestSupport::await(FootageRerank::rerank("beach", fiveHits()));
  EXPECT_FALSE(out.reranked);
  EXPECT_EQ(out.hits, fiveHits());
  EXPECT_TRUE(backend.requests(kRoute).isEmpty());
}

}  // namespace
