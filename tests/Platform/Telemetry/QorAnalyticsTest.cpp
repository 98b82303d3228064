// The analytics gate against the stand-in backend, which records every event.

#include "Platform/Telemetry/QorAnalytics.h"
#include "Platform/UserDefaults.h"

#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>

namespace {

const QString kOptOut = QStringLiteral("qor.analyticsOptOut");

struct QorAnalyticsTest : ::testing::Test {
  StandInBackend backend;
  QString savedVersion = QCoreApplication::applicationVersion();

  void SetUp() override {
    QorAnalytics::testing::reset();
    UserDefaults::standard().remove(kOptOut);
  }
  void TearDown() override {
    QorAnalytics::testing::reset();
    UserDefaults::standard().remove(kOptOut);
    QCoreApplication::setApplicationVersion(savedVersion);
  }

  QList<QJsonObject> events() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(StandInBackend::kAnalyticsPath)) out.append(r.json());
    return out;
  }
  // Lets queued deliveries and replies arrive.
  void settle(int n) {
    TestSupport::waitUntil([&] { return events().size() >= n; }, 10'000);
    TestSupport::pump(100);
  }
};

TEST_F(QorAnalyticsTest, ConfiguredDeploymentReceivesLaunchEventsAndIdentity) {
  backend.useAsAnalytics();
  QCoreApplication::setApplicationVersion(QStringLiteral("1.4.2"));
  qApp->setProperty("qorBuild", QStringLiteral("abc123"));
  QorAnalytics::setup();
  ASSERT_TRUE(QorAnalytics::isConfigured());
  QorAnalytics::capture(QStringLiteral("export_finished"),
                        {{QStringLiteral("seconds"), 12.5}, {QStringLiteral("ok"), true}});
  QorAnalytics::identify(QStringLiteral("user-7"));
  QorAnalytics::identify(QString());  // nothing
  // From another thread: queued to the client.
  QThread* worker = QThread::create([] { QorAnalytics::capture(QStringLiteral("from_worker")); });
  worker->start();
  worker->wait();
  delete worker;
  settle(4);

  const QList<QJsonObject> got = events();
  ASSERT_EQ(got.size(), 4);
  const QJsonObject launched = got[0];
  EXPECT_EQ(launched["type"], "capture");
  EXPECT_EQ(launched["event"], "app_launched");
  EXPECT_EQ(launched["api_key"], StandInBackend::analyticsKey());
  EXPECT_EQ(launched["properties"].toObject(),
            (QJsonObject{{"version", "1.4.2"}, {"build", "abc123"}}));
  EXPECT_FALSE(launched["distinct_id"].toString().isEmpty());
  EXPECT_EQ(got[1]["event"], "export_finished");
  EXPECT_EQ(got[1]["properties"].toObject(), (QJsonObject{{"seconds", 12.5}, {"ok", true}}));
  EXPECT_EQ(got[2]["type"], "identify");
  EXPECT_EQ(got[2]["distinct_id"], "user-7");
  EXPECT_EQ(got[2]["previous_id"], launched["distinct_id"]);
  EXPECT_EQ(got[3]["event"], "from_worker");
  EXPECT_EQ(got[3]["distinct_id"], "user-7");  // identified from then on
}

TEST_F(QorAnalyticsTest, UnknownVersionAndBuildAreQuestionMarks) {
  backend.useAsAnalytics();
  QCoreApplication::setApplicationVersion(QString());
  qApp->setProperty("qorBuild", QVariant());
  QorAnalytics::setup();
  settle(1);
  ASSERT_EQ(events().size(), 1);
  EXPECT_EQ(events()[0]["properties"].toObject(), (QJsonObject{{"version", "?"}, {"build", "?"}}));
}

TEST_F(QorAnalyticsTest, NothingLeavesWithoutEndpointAndKeyOrWhenOptedOut) {
  struct Case {
    const char* name;
    bool configure;
    bool optedOutAtLaunch;
    bool optOutLater;
  };
  const Case cases[] = {
      {"no endpoint or key", false, false, false},
      {"opted out at launch, later opted back in", true, true, false},
      {"opted out while running", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StandInBackend stand;
    if (c.configure) stand.useAsAnalytics();
    QorAnalytics::testing::reset();
    UserDefaults::standard().setBool(kOptOut, c.optedOutAtLaunch);
    QorAnalytics::setup();
    const int launchEvents = c.configure && !c.optedOutAtLaunch ? 1 : 0;
    if (c.optOutLater) UserDefaults::standard().setBool(kOptOut, true);
    if (c.optedOutAtLaunch) UserDefaults::standard().setBool(kOptOut, false);
    QorAnalytics::capture(QStringLiteral("later_event"));
    QorAnalytics::identify(QStringLiteral("user-1"));
    TestSupport::pump(300);
    EXPECT_EQ(stand.requests(StandInBackend::kAnalyticsPath).size(), launchEvents);
    EXPECT_EQ(QorAnalytics::isConfigured(), launchEvents == 1);
  }
}

TEST_F(QorAnalyticsTest, PlainHttpToAnotherHostIsRefused) {
  qputenv("QOR_ANALYTICS_URL", "http://analytics.example.org/capture");
  qputenv("QOR_ANALYTICS_KEY", "k");
  QorAnalytics::setup();
  EXPECT_FALSE(QorAnalytics::isConfigured());
  qunsetenv("QOR_ANALYTICS_URL");
  qunsetenv("QOR_ANALYTICS_KEY");
}

}  // namespace

namespace {

// The events carry the project key: a redirect to another place is not
// followed, so the key goes nowhere but the configured endpoint.
TEST_F(QorAnalyticsTest, ARedirectElsewhereGetsNoEvent) {
  StandInBackend otherHost{QStringLiteral("127.0.0.2")};
  StandInBackend otherPort;
  for (StandInBackend* elsewhere : {&otherHost, &otherPort}) {
    SCOPED_TRACE(elsewhere->url().toString().toStdString());
    QorAnalytics::testing::reset();
    backend.useAsAnalytics();
    const QString there = elsewhere->url().toString() + StandInBackend::kAnalyticsPath;
    backend.enqueue(
        StandInBackend::kAnalyticsPath,
        StandInBackend::Reply::text(307, "moved").withHeader("Location", there.toUtf8()));
    const int before = int(events().size());
    QorAnalytics::setup();  // sends "app_launched"
    settle(before + 1);
    EXPECT_TRUE(TestSupport::staysFalse([&] { return !elsewhere->requests().isEmpty(); }, 300));
    EXPECT_EQ(events().size(), before + 1) << "sent once";
  }
}

}  // namespace
