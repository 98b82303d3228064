#include "Agent/Account/ClientError.h"
#include "Agent/Account/QorBackend.h"
#include "Agent/Account/QorProxy.h"
#include "Engine/Hosted/HostedRoutes.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "Platform/UserDefaults.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkRequest>

using AgentTestSupport::await;

namespace {

const QString kRoute = QStringLiteral("/functions/v1/qor-ai");

class Proxy : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    QorProxy::clearRunToken();
    CrashSentry::runEnded();
  }
  void TearDown() override { UserDefaults::standard().remove("qor.analyticsOptOut"); }

  StandInBackend backend;
};

QStringList headerNames(const QorProxy::Route& route) { return route.headers.keys(); }

// Runs a route builder; the sign-in message when it fails.
QString failureOf(QCoro::Task<QorProxy::Route> task) {
  try {
    await(std::move(task));
  } catch (const AnthropicClient::ClientError& e) {
    return e.message;
  }
  return {};
}

}  // namespace

TEST_F(Proxy, RoutesCarryTheirHeaders) {
  AgentTestSupport::TestAccount t(AgentTestSupport::session("tok"));
  UserDefaults::standard().setBool("qor.analyticsOptOut", true);
  const QorProxy::Route model = await(QorProxy::messagesRoute());
  EXPECT_EQ(model.url, backend.url().toString() + kRoute);
  EXPECT_TRUE(model.isProxied);
  EXPECT_EQ(model.mapModel("claude-sonnet-5"), "claude-sonnet-5");
  EXPECT_EQ(model.headers, (QMap<QString, QString>{{"Authorization", "Bearer tok"},
                                                   {"apikey", StandInBackend::anonKey()},
                                                   {"Content-Type", "application/json"},
                                                   {"x-qor-no-trace", "1"}}));

  const QorProxy::Route scribe = await(QorProxy::scribeRoute());
  const QorProxy::Route whisper = await(QorProxy::whisperRoute());
  EXPECT_EQ(scribe.url.path(), "/functions/v1/qor-scribe");
  EXPECT_EQ(whisper.url.path(), "/functions/v1/qor-whisper");
  EXPECT_EQ(headerNames(scribe), (QStringList{"Authorization", "apikey"}));
  EXPECT_EQ(headerNames(whisper), (QStringList{"Authorization", "apikey"}));
}

TEST_F(Proxy, SignedOutRoutesFailAndNoReportIsSent) {
  AgentTestSupport::TestAccount t;
  const QString message = "Sign in to use qor (Settings, account section).";
  EXPECT_EQ(failureOf(QorProxy::messagesRoute()), message);
  EXPECT_EQ(failureOf(QorProxy::scribeRoute()), message);
  EXPECT_EQ(failureOf(QorProxy::whisperRoute()), message);
  await(QorProxy::reportRunEnd("finished", 10, 1, QStringLiteral("run-1")));
  EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(Proxy, RunTokenLifeAndRunReports) {
  AgentTestSupport::TestAccount t(AgentTestSupport::session("tok"));
  UserDefaults& d = UserDefaults::standard();

  // A run that ended before any response: nothing sent, pending run cleared.
  CrashSentry::runStarted("stale");
  await(QorProxy::reportRunEnd("finished", 5, 0));
  EXPECT_TRUE(backend.requests().isEmpty());
  EXPECT_FALSE(d.contains("qor.pendingRunToken"));

  backend.setHandler(kRoute, [](const StandInBackend::Request&) {
    return StandInBackend::Reply::json(200, QJsonObject{});
  });
  UserDefaults::standard().setBool("qor.analyticsOptOut", true);
  QorProxy::clearRunToken();
  // The token comes from a model response (absorbed by the client).
  backend.enqueue("/probe", StandInBackend::Reply::text(200, "").withHeader("x-qor-run", "run-9"));
  {
    QNetworkRequest probe(QUrl(backend.url().toString() + "/probe"));
    QorBackend::ReplyPtr reply(QorBackend::network().get(probe));
    TestSupport::waitUntil([&] { return reply->isFinished(); });
    QorProxy::absorb(*reply);
    backend.enqueue("/probe", StandInBackend::Reply::text(200, ""));
    QorBackend::ReplyPtr second(QorBackend::network().get(probe));
    TestSupport::waitUntil([&] { return second->isFinished(); });
    QorProxy::absorb(*second);  // no header: token kept, step counted
  }
  EXPECT_EQ(QorProxy::runToken(), "run-9");
  EXPECT_EQ(d.string("qor.pendingRunToken"), "run-9");
  EXPECT_EQ(d.integer("qor.pendingRunSteps"), 2);

  await(QorProxy::reportRunEnd("finished", 1234, 7));
  ASSERT_EQ(backend.requests(kRoute).size(), 1);
  const StandInBackend::Request report = backend.requests(kRoute).at(0);
  EXPECT_EQ(report.json(),
            QJsonDocument::fromJson(
                R"({"qor_run_end":{"outcome":"finished","duration_ms":1234,"steps":7}})")
                .object());
  EXPECT_EQ(report.header("x-qor-run"), "run-9");
  EXPECT_EQ(report.header("authorization"), "Bearer tok");
  EXPECT_FALSE(report.hasHeader("x-qor-no-trace"));
  EXPECT_EQ(QorProxy::runToken(), "run-9");  // left in place
  EXPECT_FALSE(d.contains("qor.pendingRunToken"));

  // A crash report at launch uses its own token and leaves the sentry alone.
  CrashSentry::runStarted("crashed-run");
  await(QorProxy::reportRunEnd("crashed", 50, 3, QStringLiteral("crashed-run")));
  ASSERT_EQ(backend.requests(kRoute).size(), 2);
  EXPECT_EQ(backend.requests(kRoute).at(1).header("x-qor-run"), "crashed-run");
  EXPECT_EQ(d.string("qor.pendingRunToken"), "crashed-run");
}

namespace {

// Runs the hosted-routes port for `service`; the sign-in text when it fails.
std::pair<HostedRoutes::Route, QString> portRoute(HostedRoutes::Service service) {
  try {
    return {await(HostedRoutes::route(service)), {}};
  } catch (const HostedRoutes::SignedOut& e) {
    return {{}, e.message()};
  }
}

}  // namespace

TEST_F(Proxy, HostedPortMapsServicesAndAbsorbsReplies) {
  HostedRoutes::install(QorProxy::hostedPort());
  struct Case {
    HostedRoutes::Service service;
    QString path;
    bool carriesRun;
  };
  const Case cases[] = {{HostedRoutes::Service::scribe, "/functions/v1/qor-scribe", false},
                        {HostedRoutes::Service::whisper, "/functions/v1/qor-whisper", false},
                        {HostedRoutes::Service::audio, "/functions/v1/qor-audio", true}};
  {
    AgentTestSupport::TestAccount signedOut;
    for (const Case& c : cases)
      EXPECT_EQ(portRoute(c.service).second, "Sign in to use qor (Settings, account section).");
  }
  AgentTestSupport::TestAccount t(AgentTestSupport::session("tok"));
  const QMap<QString, QString> base{{"Authorization", "Bearer tok"},
                                    {"apikey", StandInBackend::anonKey()}};
  for (const Case& c : cases) {
    const HostedRoutes::Route r = portRoute(c.service).first;
    EXPECT_EQ(r.url, backend.url().toString() + c.path);
    EXPECT_EQ(r.headers, base) << c.path.toStdString();  // no run token yet
  }

  // A reply handed to the port's absorb gives the run token to the routes
  // that carry it.
  for (const QByteArray& token : {QByteArray("run-4"), QByteArray("run-5")}) {
    backend.enqueue("/probe", StandInBackend::Reply::text(200, "").withHeader("x-qor-run", token));
    QNetworkRequest probe(QUrl(backend.url().toString() + "/probe"));
    QorBackend::ReplyPtr reply(QorBackend::network().get(probe));
    TestSupport::waitUntil([&] { return reply->isFinished(); });
    HostedRoutes::absorb(*reply);
    EXPECT_EQ(QorProxy::runToken(), QString::fromUtf8(token));
    for (const Case& c : cases) {
      QMap<QString, QString> want = base;
      if (c.carriesRun) want.insert("x-qor-run", QString::fromUtf8(token));
      EXPECT_EQ(portRoute(c.service).first.headers, want) << c.path.toStdString();
    }
  }
  // The video route: the same bearer and key, JSON, and never the run token.
  const HostedRoutes::Route video = portRoute(HostedRoutes::Service::video).first;
  EXPECT_EQ(video.url, backend.url().toString() + "/functions/v1/qor-video");
  QMap<QString, QString> videoHeaders = base;
  videoHeaders.insert("Content-Type", "application/json");
  EXPECT_EQ(video.headers, videoHeaders);
  // The mask, understanding and reference-search routes likewise.
  const std::pair<HostedRoutes::Service, QString> jsonRoutes[] = {
      {HostedRoutes::Service::mask, "/functions/v1/qor-mask"},
      {HostedRoutes::Service::understanding, "/functions/v1/qor-understand"},
      {HostedRoutes::Service::referenceSearch, "/functions/v1/qor-reference-search"}};
  for (const auto& [service, path] : jsonRoutes) {
    const HostedRoutes::Route r = portRoute(service).first;
    EXPECT_EQ(r.url, backend.url().toString() + path);
    EXPECT_EQ(r.headers, videoHeaders) << path.toStdString();
  }
  HostedRoutes::install({});
  EXPECT_EQ(portRoute(HostedRoutes::Service::audio).second,
            "Sign in to use qor (Settings, account section).");
}
