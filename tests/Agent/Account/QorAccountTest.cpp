#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorBackend.h"
#include "Platform/Log.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QtConcurrent>

using AgentTestSupport::await;
using AgentTestSupport::session;
using AgentTestSupport::TestAccount;
using Reply = StandInBackend::Reply;

namespace {

const QString kToken = QStringLiteral("/auth/v1/token");

QDateTime now() { return QDateTime::currentDateTimeUtc(); }

class Account : public ::testing::Test {
 protected:
  void SetUp() override { backend.useAsBackend(); }
  void TearDown() override { QorBackend::setCallTimeout(std::chrono::milliseconds(20000)); }
  StandInBackend backend;
};

}  // namespace

TEST_F(Account, ValidTokenIsReturnedWithoutAsking) {
  TestAccount t(session("still-good", now().addSecs(1)));
  EXPECT_EQ(await(t.account().freshAccessToken()), "still-good");
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_TRUE(QorAccount::signedInFlag());
}

TEST_F(Account, ExpiredTokenIsRefreshedOnceForConcurrentCallers) {
  TestAccount t(session("old", now()));
  backend.enqueue(kToken, StandInBackend::tokenReply("new-access", "new-refresh", 3600, "u-7", ""));
  // Both callers find the session expired before the reply arrives.
  auto first = t.account().freshAccessToken();
  auto second = t.account().freshAccessToken();
  EXPECT_EQ(await(std::move(first)), "new-access");
  EXPECT_EQ(await(std::move(second)), "new-access");

  const QList<StandInBackend::Request> sent = backend.requests(kToken);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].query, "grant_type=refresh_token");
  EXPECT_EQ(sent[0].json(), (QJsonObject{{"refresh_token", "refresh-1"}}));
  EXPECT_EQ(sent[0].header("apikey"), StandInBackend::anonKey().toUtf8());
  EXPECT_EQ(sent[0].header("authorization"), "Bearer " + StandInBackend::anonKey().toUtf8());

  const std::optional<QorAccountSession> stored = t.storedSession();
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, *t.account().session());
  EXPECT_EQ(stored->userId, "u-7");
  EXPECT_EQ(stored->email, "");
  EXPECT_NEAR(now().secsTo(stored->expiresAt), 3540, 2);
  EXPECT_FALSE(
      UserDefaults::standard().contains("qor.account.session"));  // never the plain defaults
}

// Only a refresh token the backend refuses signs the user out; trouble on
// the way keeps the session for the next try.
TEST_F(Account, FailedRefreshSignsOutOnlyOnRejection) {
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: the backend cannot be reached
    bool signedOut;
  };
  const Case cases[] = {
      {"token refused",
       Reply::json(400, QJsonObject{{"error", "invalid_grant"}, {"error_description", "bad"}}),
       true},
      {"unauthorized", Reply::json(401, QJsonObject{{"msg", "expired"}}), true},
      {"server error", Reply::text(500, "oops"), false},
      {"rate limited", Reply::json(429, QJsonObject{{"msg", "slow down"}}), false},
      {"time-out", Reply::silent(), false},
      {"reply without user",
       Reply::json(
           200, QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}}),
       false},
      {"numeric user id",
       Reply::json(
           200, QJsonDocument::fromJson(
                    R"({"access_token":"a","refresh_token":"r","expires_in":3600,"user":{"id":5}})")
                    .object()),
       false},
      {"expires_in as text",
       Reply::json(
           200,
           QJsonDocument::fromJson(
               R"({"access_token":"a","refresh_token":"r","expires_in":"3600","user":{"id":"u"}})")
               .object()),
       false},
      {"network down", std::nullopt, false},
  };
  QStringList logged;
  Log::setSink([&](const QString& line) { logged << line; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The silent backend is meant to run out the limit. Every other case
    // gets its answer (or a refused connection) at once; there the limit only
    // keeps a lost reply from hanging the test, and a busy machine may take
    // well over a second to serve one.
    const bool silent = c.reply && c.reply->end == Reply::End::Hold;
    QorBackend::setCallTimeout(silent ? std::chrono::milliseconds(300)
                                      : std::chrono::milliseconds(60'000));
    StandInBackend fresh;
    fresh.useAsBackend();
    if (c.reply)
      fresh.enqueue(kToken, *c.reply);
    else
      qputenv("QOR_BACKEND_URL", "http://127.0.0.1:1");
    const QorAccountSession expired = session("old", now().addSecs(-5));
    TestAccount t(expired);
    EXPECT_EQ(await(t.account().freshAccessToken()), std::nullopt);
    if (c.signedOut) {
      EXPECT_FALSE(t.account().session());
      EXPECT_FALSE(t.storedSession());
      EXPECT_FALSE(QorAccount::signedInFlag());
    } else {
      EXPECT_EQ(t.account().session(), expired);
      EXPECT_EQ(t.storedSession(), expired);
    }
  }
  Log::setSink(nullptr);
  EXPECT_FALSE(logged.isEmpty());
  for (const QString& line : logged) {
    EXPECT_FALSE(line.contains("old") || line.contains("refresh-1")) << line.toStdString();
  }
}

TEST_F(Account, CallRepliesAndFailures) {
  const QString kLongError =
      QStringLiteral("<b>Quota</b> \u202Eexceeded ") + QString(100'000, u'x') + "</b>";
  struct Case {
    const char* name;
    Reply reply;
    QJsonObject result;
    QString error;
  };
  const Case cases[] = {
      {"object", Reply::json(200, QJsonObject{{"a", 1}}), QJsonObject{{"a", 1}}, {}},
      {"array of objects gives the first",
       Reply::json(201, QJsonDocument::fromJson(R"([{"a":1},{"b":2}])").array()),
       QJsonObject{{"a", 1}},
       {}},
      {"empty array", Reply::json(200, QJsonArray{}), {}, {}},
      {"bare number", Reply::text(200, "42"), {}, {}},
      {"msg wins over error", Reply::json(400, QJsonObject{{"error", "e"}, {"msg", "m"}}), {}, "m"},
      {"message last", Reply::json(403, QJsonObject{{"message", "no"}}), {}, "no"},
      {"not JSON", Reply::text(500, "<html>"), {}, "Request failed (500)"},
      // The service's words are shown as every hosted client shows them:
      // markup and the bidirectional mark gone, cut to the text limit.
      {"a long text with markup",
       Reply::json(400, QJsonObject{{"msg", kLongError}}),
       {},
       HostedCall::cleanText(kLongError)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend.enqueue("/rest/v1/rpc/x", c.reply);
    QString error;
    QJsonObject result;
    try {
      result = await(QorBackend::call("/rest/v1/rpc/x", QJsonObject{{"k", "v"}},
                                      QStringLiteral("user-token")));
    } catch (const QorBackend::CallError& e) {
      error = e.message;
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(error, c.error);
    EXPECT_LE(error.size(), HostedCall::kErrorTextLimit);
    EXPECT_EQ(backend.requests().last().header("authorization"), "Bearer user-token");
  }
}

TEST_F(Account, StoredSessionDecoding) {
  {
    // A session written with an ISO date does not decode: signed out.
    QFile::remove(TestSupport::sandboxRoot() + "/iso.json");
    SecretStore store(SecretStore::Backend::File, TestSupport::sandboxRoot() + "/iso.json");
    QJsonObject json = session().toJson();
    json["expiresAt"] = "2030-01-01T00:00:00Z";
    QCoro::waitFor(store.write("qor.account.session", QJsonDocument(json).toJson()));
    QorAccount account(QorAccountOptions{.store = &store});
    EXPECT_FALSE(account.session());
    EXPECT_TRUE(QCoro::waitFor(store.read("qor.account.session")));  // left as it was
  }
  {
    // An older build's plain user default moves into the secret store.
    const QorAccountSession legacy = session("legacy-token");
    UserDefaults::standard().setData("qor.account.session",
                                     QJsonDocument(legacy.toJson()).toJson());
    QFile::remove(TestSupport::sandboxRoot() + "/legacy.json");
    SecretStore store(SecretStore::Backend::File, TestSupport::sandboxRoot() + "/legacy.json");
    QorAccount account(QorAccountOptions{.store = &store});
    EXPECT_EQ(account.session(), legacy);
    EXPECT_FALSE(UserDefaults::standard().contains("qor.account.session"));
    const auto moved = QCoro::waitFor(store.read("qor.account.session"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(QorAccountSession::fromJson(JsonReader(QJsonDocument::fromJson(*moved).object())),
              legacy);
  }
}

TEST_F(Account, SignOutIsSeenFromOtherThreads) {
  TestAccount t(session());
  ASSERT_TRUE(QorAccount::signedInFlag());
  t.account().signOut();
  EXPECT_FALSE(QtConcurrent::run([] { return QorAccount::signedInFlag(); }).result());
  EXPECT_FALSE(t.storedSession());
}

TEST(AccountClaims, JwtPayloadIsReadWithoutVerifying) {
  const QByteArray payload =
      QByteArray(R"({"sub":"u-1","email":"a@b.c"})")
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  EXPECT_EQ(QorAccount::jwtClaims("h." + payload + ".sig"),
            (QJsonObject{{"sub", "u-1"}, {"email", "a@b.c"}}));
  EXPECT_TRUE(QorAccount::jwtClaims("onlyonesegment").isEmpty());
  EXPECT_TRUE(QorAccount::jwtClaims("h.%%%%.s").isEmpty());
  EXPECT_TRUE(QorAccount::jwtClaims("h." + QByteArray("[1]").toBase64() + ".s").isEmpty());
}
