#pragma once
// A whole agent run against the stand-in backend: scripted model replies,
// a real project store, and test tools that edit through EditorOps and
// ProjectStore (honouring their call's cancellation), in place of the
// executor's catalogue.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Model/AnthropicClient.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/AgentRun.h"
#include "Agent/Run/ToolCallRules.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Engine/Edit/EditorOps.h"
#include "Engine/Export/Exporter.h"
#include "Engine/Playback/PlaybackController.h"
#include "Engine/Project/ProjectStore.h"
#include "Engine/Takes/TakeStores.h"
#include "Platform/NotificationHub.h"
#include "support/AgentTestSupport.h"

#include "support/StandInBackend.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

using Reply = StandInBackend::Reply;
using ToolResult = AgentExecutor::ToolResult;

inline VideoClip testClip(double start, double length, const QString& name = QStringLiteral("a")) {
  VideoClip c;
  c.name = name;
  c.sourceURL = QUrl::fromLocalFile(QStringLiteral("/media/") + name + QStringLiteral(".mov"));
  c.sourceDuration = length;
  c.timelineStart = start;
  return c;
}

class RunFixture : public ::testing::Test {
 protected:
  StandInBackend backend;
  AgentTestSupport::TestAccount account{AgentTestSupport::session()};
  QTemporaryDir conversations;
  ProjectStore store;
  PlaybackController playback;
  Exporter exporter;
  TakeStores stores;  // the take stores the session's executor is given
  std::unique_ptr<AgentSession> session;
  AgentRun::Options options;
  QStringList log;                         // "start:<name>" and "end:<name>" of test tools
  QList<std::pair<QString, bool>> limits;  // (tool, side by side) of each watched call

  void SetUp() override {
    backend.useAsBackend();
    AnthropicClient::setTiming(AgentTestSupport::fastTiming(5000));
    QorProxy::clearRunToken();
    ConversationStore::testing::useFolder(conversations.path());
    options.toolRunner = [this](AgentSession&, AgentSession::RunContext, QString name,
                                QJsonObject input, std::shared_ptr<CancelSignal> cancel) {
      return runTestTool(std::move(name), std::move(input), std::move(cancel));
    };
    options.toolSeconds = [this](const QString& name, bool sideBySide) {
      limits.append({name, sideBySide});
      return sideBySide ? ToolCallRules::kSideBySideSeconds
                        : ToolCallRules::sequentialSeconds(name);
    };
    session = std::make_unique<AgentSession>(store, playback, exporter);
    session->executor().takes = &stores;
  }
  void TearDown() override {
    session.reset();
    ConversationStore::flush();
    ConversationStore::testing::useFolder({});
    AnthropicClient::setTiming({});
  }

  void setClips(const QList<VideoClip>& clips) {
    ProjectState s = store.state();
    s.clips = clips;
    store.load(s);
  }

  void script(const QList<Reply>& replies) {
    for (Reply r : replies)
      backend.enqueue(ModelScript::kRoute, r.withHeader("x-qor-run", "run-1"));
  }
  void run(const QString& prompt, const std::optional<QString>& context = std::nullopt,
           const std::optional<QString>& label = std::nullopt) {
    session->setRunLoop(AgentRun::loop(options));
    const qsizetype reports = runReports();
    AgentTestSupport::await(session->send(prompt, context, label), 60000);
    // The run's report goes to the model route too: let it arrive before the
    // next run's replies are queued, so it cannot take one of them.
    if (QorProxy::runToken()) TestSupport::waitUntil([&] { return runReports() > reports; });
  }
  qsizetype runReports() const {
    qsizetype n = 0;
    for (const auto& r : backend.requests(ModelScript::kRoute))
      n += r.json().contains(QStringLiteral("qor_run_end")) ? 1 : 0;
    return n;
  }

  // The model steps the backend received (the run report left out).
  QList<QJsonObject> steps() const {
    QList<QJsonObject> out;
    for (const auto& r : backend.requests(ModelScript::kRoute))
      if (r.json().contains(QStringLiteral("messages"))) out.append(r.json());
    return out;
  }
  QJsonArray messagesOfStep(int i) const {
    return steps().value(i).value(QStringLiteral("messages")).toArray();
  }
  // The outcome the run reported to the backend.
  QString reportedOutcome(qint64* steps = nullptr) {
    QJsonObject report;
    TestSupport::waitUntil([&] {
      for (const auto& r : backend.requests(ModelScript::kRoute))
        if (r.json().contains(QStringLiteral("qor_run_end")))
          report = r.json().value(QStringLiteral("qor_run_end")).toObject();
      return !report.isEmpty();
    });
    if (steps) *steps = report.value(QStringLiteral("steps")).toInteger();
    return report.value(QStringLiteral("outcome")).toString();
  }
  // Plain-text user turns of the wire history that begin "[system] ".
  QStringList systemTurns() const {
    QStringList out;
    for (const QJsonValue& m : session->apiMessages()) {
      const QJsonValue c = m.toObject().value(QStringLiteral("content"));
      if (c.isString() && c.toString().startsWith(QStringLiteral("[system] ")))
        out.append(c.toString());
    }
    return out;
  }
  // The tool-result blocks of the wire history, in order.
  QList<QJsonObject> toolResults() const {
    QList<QJsonObject> out;
    for (const QJsonValue& m : session->apiMessages())
      for (const QJsonValue& b : m.toObject().value(QStringLiteral("content")).toArray())
        if (b.toObject().value(QStringLiteral("type")) == QStringLiteral("tool_result"))
          out.append(b.toObject());
    return out;
  }

  // Test tools:
  //   "split_clip" {"atSeconds"}: splits the track-0 clip under the time;
  //   "trim_timeline" {"toSeconds"}: shortens the first clip to end there;
  //   "move_clip" {"index", "toStart"}: moves a clip;
  //   "rename_clip" {"index"}: renames a clip;
  //   "slow_split" {"ms", "atSeconds"}: waits, then splits (stops the run
  //     first when "stop" is true);
  //   "get_transcript" {"ms", "tag"}: waits, then answers {"tag"};
  //   "generate_music": posts a progress line, then fails, retryably;
  //   anything else answers {"ok": true} at once.
  QCoro::Task<ToolResult> runTestTool(QString name, QJsonObject input,
                                      std::shared_ptr<CancelSignal> cancel) {
    log.append(QStringLiteral("start:") + name);
    const ToolResult ok = ToolResult::fromJson(QJsonObject{{"ok", true}});
    ToolResult result = ok;
    const auto split = [&](double at) {
      return ToolCallCancel::mutate(store, cancel.get(), [at](ProjectState& s) {
        for (const VideoClip& c : s.clips)
          if (c.track == 0 && at > c.timelineStart && at < c.timelineEnd()) {
            const QUuid id = c.id;  // the split rewrites the list `c` lives in
            EditorOps::applySplitVideo(id, at, s);
            return;
          }
      });
    };
    if (name == u"split_clip") {
      split(input["atSeconds"].toDouble());
    } else if (name == u"trim_timeline") {
      const double to = input["toSeconds"].toDouble();
      ToolCallCancel::mutate(store, cancel.get(),
                             [to](ProjectState& s) { s.clips[0].sourceDuration = to; });
    } else if (name == u"move_clip") {
      const int index = input["index"].toInt();
      const double toStart = input["toStart"].toDouble();
      ToolCallCancel::mutate(store, cancel.get(), [index, toStart](ProjectState& s) {
        s.clips[index].timelineStart = toStart;
      });
    } else if (name == u"rename_clip") {
      const int index = input["index"].toInt();
      ToolCallCancel::mutate(store, cancel.get(),
                             [index](ProjectState& s) { s.clips[index].name = "renamed"; });
    } else if (name == u"slow_split") {
      if (input["stop"].toBool()) session->stop();
      co_await QCoro::sleepFor(std::chrono::milliseconds(input["ms"].toInt()));
      if (!split(input["atSeconds"].toDouble()))
        result = ToolResult::fromJson(QJsonObject{{"error", "cancelled"}});
    } else if (name == u"generate_music") {
      NotificationHub::shared().post(QStringLiteral("qor.agentProgress"),
                                     QStringLiteral("Composing 42s of music"));
      result = ToolResult::fromJson(
          QJsonObject{{"error", "The music service is down."}, {"retryable", true}});
    } else if (name == u"get_transcript") {
      co_await QCoro::sleepFor(std::chrono::milliseconds(input["ms"].toInt()));
      result = ToolResult::fromJson(QJsonObject{{"tag", input["tag"]}});
    }
    log.append(QStringLiteral("end:") + name);
    co_return result;
  }
};
