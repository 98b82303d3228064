// Expiry times of the account session at the edges: whatever a stored
// session or the backend states, the expiry is a valid time in range and an
// absurd one counts as expired.

#include "Agent/Account/QorAccount.h"
#include "Agent/Account/QorAccountSession.h"
#include "Agent/Account/SignInResult.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

#include <limits>

using AgentTestSupport::await;

namespace {

constexpr qint64 kMaxLifetime = QorAccountSession::kMaxLifetimeSeconds;
const QDateTime kNow(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

QJsonObject storedWithExpiry(double seconds) {
  return {{"accessToken", "a"},
          {"refreshToken", "r"},
          {"userId", "u"},
          {"email", ""},
          {"expiresAt", seconds}};
}

QorAccountSession readStored(const QJsonObject& json) {
  return QorAccountSession::fromJson(JsonReader(json), kNow);
}

}  // namespace

TEST(AccountExpiry, StoredExpiryOutsideTheLongestLifetimeReadsAsExpired) {
  const double nowSeconds = kReferenceDate.msecsTo(kNow) / 1000.0;
  struct Case {
    const char* name;
    double seconds;                    // "expiresAt" as stored
    std::optional<double> keptAsRead;  // nullopt: reads as the expired moment
  };
  const Case cases[] = {
      {"an hour ahead", nowSeconds + 3600, nowSeconds + 3600},
      {"a minute ago, with a fraction", nowSeconds - 60.25, nowSeconds - 60.25},
      {"the longest lifetime ahead", nowSeconds + kMaxLifetime, nowSeconds + kMaxLifetime},
      {"a second past the longest lifetime", nowSeconds + kMaxLifetime + 1, std::nullopt},
      {"1e16 seconds", 1e16, std::nullopt},
      {"-1e16 seconds", -1e16, std::nullopt},
      {"the largest double", std::numeric_limits<double>::max(), std::nullopt},
      {"before 2001", -5, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QorAccountSession s = readStored(storedWithExpiry(c.seconds));
    ASSERT_TRUE(s.expiresAt.isValid());
    if (c.keptAsRead) {
      EXPECT_EQ(s.expiresAt, kReferenceDate.addMSecs(qRound64(*c.keptAsRead * 1000)));
    } else {
      EXPECT_EQ(s.expiresAt, QorAccountSession::expiredMoment());
      EXPECT_LT(s.expiresAt, kNow);
    }
    EXPECT_EQ(readStored(s.toJson()), s);
  }
}

// The lifetime the backend states, by both roads that carry one: a token
// reply of the auth endpoint and a browser sign-in result text.
TEST(AccountExpiry, StatedLifetimeIsClampedIntoRange) {
  struct Case {
    const char* name;
    const char* lifetime;  // as the reply's JSON number and as the text's value
    qint64 secondsFromNow;
  };
  const Case cases[] = {
      {"an hour", "3600", 3540},
      {"zero", "0", -60},
      {"negative", "-120", -60},
      {"the 64-bit minimum", "-9223372036854775808", -60},
      {"a day past the longest", "31708800", kMaxLifetime - 60},
      {"9e18", "9000000000000000000", kMaxLifetime - 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QDateTime expected = kNow.addSecs(c.secondsFromNow);

    const QJsonObject reply =
        QJsonDocument::fromJson(QByteArray(R"({"access_token":"a","refresh_token":"r",)") +
                                R"("user":{"id":"u"},"expires_in":)" + c.lifetime + "}")
            .object();
    const std::optional<QorAccountSession> adopted = QorAccountSession::fromTokenReply(reply, kNow);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->expiresAt, expected);
    EXPECT_EQ(readStored(adopted->toJson()), *adopted);  // never stored as 1970

    const SignInResult signedIn = SignInResult::read(
        QStringLiteral("access_token=a.b.c&refresh_token=r&expires_in=") + c.lifetime, kNow);
    ASSERT_EQ(signedIn.kind, SignInResult::Kind::signedIn);
    EXPECT_EQ(signedIn.session->expiresAt, expected);
  }
}

// The two inputs that used to overflow, through the account itself.
TEST(AccountExpiry, AccountRefreshesAnAbsurdStoredExpiryAndAdoptsAnAbsurdLifetime) {
  StandInBackend backend;
  backend.useAsBackend();
  const QString path = TestSupport::sandboxRoot() + "/absurd-expiry.json";
  QFile::remove(path);
  SecretStore store(SecretStore::Backend::File, path);
  QCoro::waitFor(store.write("qor.account.session",
                             QJsonDocument(storedWithExpiry(1e16)).toJson(QJsonDocument::Compact)));

  QorAccount account(QorAccountOptions{.store = &store});
  await(account.loaded());
  ASSERT_TRUE(account.session());
  EXPECT_LT(account.session()->expiresAt, QDateTime::currentDateTimeUtc());

  // Expired, so the token is refreshed; the reply's lifetime is the 64-bit
  // minimum, which leaves the new session expired but valid.
  backend.enqueue("/auth/v1/token",
                  StandInBackend::tokenReply("new-1", "r-1", std::numeric_limits<qint64>::min()));
  EXPECT_EQ(await(account.freshAccessToken()), std::nullopt);
  ASSERT_TRUE(account.session());
  EXPECT_EQ(account.session()->accessToken, "new-1");
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(account.session()->expiresAt), -60, 2);

  // A lifetime near the 64-bit maximum is cut to the longest one.
  backend.enqueue("/auth/v1/token",
                  StandInBackend::tokenReply("new-2", "r-2", 9'000'000'000'000'000'000));
  EXPECT_EQ(await(account.freshAccessToken()), "new-2");
  const auto stored = QCoro::waitFor(store.read("qor.account.session"));
  ASSERT_TRUE(stored);
  const QorAccountSession kept =
      QorAccountSession::fromJson(JsonReader(QJsonDocument::fromJson(*stored).object()));
  EXPECT_EQ(kept, *account.session());
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(kept.expiresAt), kMaxLifetime - 60, 2);
}
