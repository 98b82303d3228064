// The tool calls of one step: side by side for a step made only of
// read-only calls, otherwise one after another under the guards.

#include "Agent/Account/QorProxy.h"
#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Run/RunState.h"
#include "Agent/Run/ToolCallRules.h"
#include "Agent/Run/ToolWatchdog.h"
#include "Agent/Session/PlanGate.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonObject>

#include <vector>

namespace AgentRun {

namespace {

struct Call {
  QString id;
  QString name;
  QJsonObject input;
};

std::optional<Call> readCall(const QJsonValue& value) {
  const QJsonObject block = value.toObject();
  const QJsonValue id = block.value(QStringLiteral("id"));
  const QJsonValue name = block.value(QStringLiteral("name"));
  if (!id.isString() || !name.isString()) return std::nullopt;
  return Call{id.toString(), name.toString(), block.value(QStringLiteral("input")).toObject()};
}

double secondsFor(const RunState& run, const QString& name, bool sideBySide) {
  if (run.options.toolSeconds) return run.options.toolSeconds(name, sideBySide);
  return sideBySide ? ToolCallRules::kSideBySideSeconds : ToolCallRules::sequentialSeconds(name);
}

std::optional<AgentExecutor::ToolResult> planRefusal(const RunState& run, const QString& name) {
  if (!run.planGated) return std::nullopt;
  if (auto refusal = PlanGate::refusal(name, run.session->store().state().plan))
    return AgentExecutor::ToolResult::fromJson(*refusal);
  return std::nullopt;
}

// One call under the watchdog; the call's own CancelSignal is raised when
// the watchdog abandons it.
QCoro::Task<AgentExecutor::ToolResult> watched(RunState& run, Call call, bool sideBySide) {
  AgentSession& s = *run.session;
  const QPointer<AgentSession> weak = run.session;
  const auto callCancel = std::make_shared<CancelSignal>();
  const ToolRunner runner =
      run.options.toolRunner
          ? run.options.toolRunner
          : ToolRunner([](AgentSession& session, AgentSession::RunContext context, QString name,
                          QJsonObject input, std::shared_ptr<CancelSignal> cancel) {
              // The body starts inside this call and takes its cancellation here.
              const ToolCallCancel::Scope scope(std::move(cancel));
              return session.executeTool(std::move(context), std::move(name), std::move(input));
            });
  ToolWatchdog::Work work = [runner, &s, context = run.context, call, callCancel] {
    return runner(s, context, call.name, call.input, callCancel);
  };
  // Arguments are built outside the await (g++ 12 and awaited temporaries).
  QCoro::Task<AgentExecutor::ToolResult> watchdog = ToolWatchdog::withWatchdog(
      secondsFor(run, call.name, sideBySide), call.name,
      [weak] { return !weak || weak->isStopping(); }, std::move(work), callCancel);
  AgentExecutor::ToolResult result = co_await std::move(watchdog);
  co_return result;
}

QCoro::Task<QJsonObject> sideBySideCall(RunState& run, Call call) {
  AgentExecutor::ToolResult result;
  if (auto refusal = planRefusal(run, call.name)) {
    result = *refusal;
  } else {
    QCoro::Task<AgentExecutor::ToolResult> task = watched(run, call, true);
    result = co_await std::move(task);
  }
  co_return AgentSession::toolResultDict(result, call.id);
}

}  // namespace

QCoro::Task<bool> executeTools(RunState& run, QJsonArray toolUses, QSet<QString> truncatedIds) {
  AgentSession& s = *run.session;
  const QPointer<AgentSession> weak = run.session;
  QJsonArray results;
  bool stopSeen = false;

  if (ToolCallRules::allParallelSafe(toolUses) && !run.cancelled() && truncatedIds.isEmpty()) {
    s.setCurrentAction(ToolChipLabels::chipLabel(toolUses.first().toObject()) +
                       QStringLiteral(" \u00d7") + QString::number(toolUses.size()));
    // Every call starts now and runs until its first suspension; awaiting them
    // in call order puts the results in call order whatever order they end in.
    std::vector<QCoro::Task<QJsonObject>> children;
    for (const QJsonValue& block : toolUses)
      if (auto call = readCall(block)) children.push_back(sideBySideCall(run, *call));
    for (QCoro::Task<QJsonObject>& child : children) {
      QJsonObject block = co_await std::move(child);
      results.append(block);
    }
    if (!weak) co_return true;
  } else {
    for (const QJsonValue& block : toolUses) {
      const std::optional<Call> call = readCall(block);
      if (!call) continue;
      if (stopSeen || run.cancelled()) {
        stopSeen = true;
        results.append(ToolCallRules::stoppedBlock(call->id));
        continue;
      }
      if (truncatedIds.contains(call->id)) {
        results.append(ToolCallRules::cutOffBlock(call->id));
        continue;
      }
      s.setCurrentAction(ToolChipLabels::chipLabel(block.toObject()));
      AgentExecutor::ToolResult result;
      if (call->name == u"approve_plan") {
        result = ToolCallRules::approvalRefusal();
      } else if (auto refusal = planRefusal(run, call->name)) {
        result = *refusal;
      } else if (auto paid = s.paidCallRefusal(call->name)) {
        result = *paid;
      } else {
        QCoro::Task<AgentExecutor::ToolResult> task = watched(run, *call, false);
        result = co_await std::move(task);
        if (!weak) co_return true;
        s.notePaidOutcome(call->name, result);
      }
      results.append(AgentSession::toolResultDict(result, call->id));
    }
  }

  QJsonArray wire = s.apiMessages();
  wire.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                          {QStringLiteral("content"), results}});
  s.setApiMessages(wire);

  // What the calls did to motion clips, whether or not each one ran.
  for (const QJsonValue& block : toolUses) {
    const QJsonObject b = block.toObject();
    const QString name = b.value(QStringLiteral("name")).toString();
    if (name == u"create_motion_clip" || name == u"update_motion_clip")
      run.motionUnchecked = true;
    else if (name == u"inspect_motion")
      run.motionUnchecked = false;
    else if (name == u"capture_frame" &&
             ToolCallRules::looksAtMotion(b.value(QStringLiteral("input")).toObject(),
                                          s.store().state()))
      run.motionUnchecked = false;
  }
  if (QorProxy::runToken() &&
      std::any_of(toolUses.begin(), toolUses.end(), [](const QJsonValue& b) {
        return b.toObject().value(QStringLiteral("name")) == QStringLiteral("delegate_research");
      }))
    QorProxy::clearRunToken();
  co_return stopSeen;
}

}  // namespace AgentRun
