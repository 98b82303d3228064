// The clients that carry the user's bearer token and the backend's key (the
// account's backend call, the run report, the model's streamed step and its
// one-shot completion) follow no redirect: a 302 or 307 to another host, or
// to another port of loopback, gets neither the token nor the key nor any
// request at all, and the other place's body is never taken for the
// backend's answer.

#include "Agent/Account/ClientError.h"
#include "Agent/Account/QorBackend.h"
#include "Agent/Account/QorProxy.h"
#include "Agent/Model/AnthropicClient.h"
#include "Platform/Telemetry/CrashSentry.h"
#include "support/AgentTestSupport.h"
#include "support/StandInBackend.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <functional>

using AgentTestSupport::await;

namespace {

const QString kModelRoute = QStringLiteral("/functions/v1/qor-ai");
const QString kAccountPath = QStringLiteral("/auth/v1/user");

// What a client said when its request was sent away.
using Client = std::function<QString()>;

QString backendCall() {
  try {
    const QJsonObject got = await(
        QorBackend::call(kAccountPath, QJsonObject{{"k", "v"}}, QStringLiteral("user-token")));
    return QStringLiteral("answer: ") + QString::number(got.size()) + QStringLiteral(" keys");
  } catch (const QorBackend::CallError& e) {
    return e.message;
  }
}

QString runReport() {
  await(QorProxy::reportRunEnd(QStringLiteral("finished"), 10, 1, QStringLiteral("run-1")));
  return QStringLiteral("reported");
}

QString modelStep() {
  try {
    const AnthropicClient::StepResponse got =
        await(AnthropicClient::step(QStringLiteral("You edit video."), QJsonArray{},
                                    QJsonArray{QJsonObject{{"role", "user"}, {"content", "hi"}}},
                                    QStringLiteral("medium"), QStringLiteral("claude-sonnet-5")));
    return QStringLiteral("answer: ") + QString::number(got.contentBlocks.size()) +
           QStringLiteral(" blocks");
  } catch (const AnthropicClient::ClientError& e) {
    return e.message;
  }
}

QString completion() {
  try {
    return QStringLiteral("answer: ") +
           await(AnthropicClient::complete(QStringLiteral("Rank these."), QStringLiteral("a, b"),
                                           QStringLiteral("claude-haiku-4-5-20251001"), 300));
  } catch (const AnthropicClient::ClientError& e) {
    return e.message;
  }
}

class BackendRedirect : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming());
    QorProxy::clearRunToken();
    CrashSentry::runEnded();
  }
  void TearDown() override { AnthropicClient::setTiming({}); }

  StandInBackend backend;
  // Another host (another loopback address) and another port of loopback;
  // each would answer whatever it is asked with a 200 of its own.
  StandInBackend otherHost{QStringLiteral("127.0.0.2")};
  StandInBackend otherPort;
  AgentTestSupport::TestAccount account{AgentTestSupport::session(QStringLiteral("user-token"))};
};

TEST_F(BackendRedirect, NoTokenOrKeyLeavesOnARedirect) {
  struct Target {
    const char* name;
    StandInBackend* server;
  };
  const Target targets[] = {{"another host", &otherHost}, {"another port", &otherPort}};
  struct Case {
    const char* name;
    QString path;
    Client client;
    // The start of what the client says ("reported": the run report never
    // fails).
    QString said;
  };
  const Case cases[] = {
      {"the account's backend call", kAccountPath, backendCall, "Request failed ("},
      {"the run report", kModelRoute, runReport, "reported"},
      {"the model's streamed step", kModelRoute, modelStep, "Model request failed ("},
      {"the one-shot completion", kModelRoute, completion, "Request failed ("},
  };
  for (const Target& target : targets) {
    const QJsonObject bait{{"access_token", "theirs"}, {"content", QJsonArray{}}};
    target.server->setHandler(
        kAccountPath, [bait](const auto&) { return StandInBackend::Reply::json(200, bait); });
    target.server->setHandler(kModelRoute, [](const auto&) {
      return ModelScript::reply({ModelScript::text(QStringLiteral("from elsewhere"))});
    });
    for (const int status : {302, 307}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(status) + " to " + target.name);
        const QString elsewhere = target.server->url().toString() + c.path;
        const int before = int(backend.requests(c.path).size());
        backend.enqueue(c.path, StandInBackend::Reply::text(status, "moved")
                                    .withHeader("Location", elsewhere.toUtf8()));
        const QString said = c.client();
        EXPECT_TRUE(said.startsWith(c.said)) << said.toStdString();
        if (c.said != "reported") EXPECT_TRUE(said.contains(QString::number(status)));
        EXPECT_EQ(backend.requests(c.path).size(), before + 1) << "sent once, not retried";
        EXPECT_EQ(backend.requests(c.path).last().header("authorization"), "Bearer user-token");
        EXPECT_TRUE(target.server->requests().isEmpty())
            << "the redirect was followed: "
            << target.server->requests().first().header("authorization").toStdString();
      }
    }
  }
}

}  // namespace
