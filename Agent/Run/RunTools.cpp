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

#include <algorithm>
#include <utility>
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

// What the chat's step trail says of a call that did not do its work.
const QString kFailed = QStringLiteral("failed");    // it ran and answered an error
const QString kRefused = QStringLiteral("refused");  // a gate or guard kept it from running
const QString kNotRun = QStringLiteral("not run");   // stopped or cut off before it ran

QString failureOf(const AgentExecutor::ToolResult& result) {
  return !result.isImage() && result.json.toObject().contains(QStringLiteral("error")) ? kFailed
                                                                                       : QString();
}

qsizetype stepEntryIndex(const RunState& run) {
  const QList<AgentChatEntry>& entries = run.session->entries();
  for (qsizetype i = entries.size() - 1; i >= 0; --i)
    if (entries[i].id == run.stepEntry) return i;
  return -1;
}

qsizetype chipCount(const RunState& run) {
  const qsizetype i = stepEntryIndex(run);
  return i < 0 ? 0 : run.session->entries()[i].toolChips.size();
}

// Marks the chips at `positions` of the step's entry with `failure`.
void markChips(RunState& run, const QList<qsizetype>& positions, const QString& failure) {
  if (failure.isEmpty() || positions.isEmpty()) return;
  const qsizetype i = stepEntryIndex(run);
  if (i < 0) return;
  AgentChatEntry e = run.session->entries()[i];
  for (const qsizetype at : positions) {
    if (at < 0 || at >= e.toolChips.size()) continue;
    while (e.chipFailures.size() <= at) e.chipFailures.append(QString());
    e.chipFailures[at] = failure;
  }
  run.session->replaceEntry(i, e);
}

struct Answer {
  QJsonObject block;
  QString failure;
};

QCoro::Task<Answer> sideBySideCall(RunState& run, Call call) {
  AgentExecutor::ToolResult result;
  QString failure;
  if (auto refusal = planRefusal(run, call.name)) {
    result = *refusal;
    failure = kRefused;
  } else {
    QCoro::Task<AgentExecutor::ToolResult> task = watched(run, call, true);
    result = co_await std::move(task);
    failure = failureOf(result);
  }
  co_return Answer{AgentSession::toolResultDict(result, call.id), failure};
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
    std::vector<std::pair<qsizetype, QCoro::Task<Answer>>> children;
    for (qsizetype k = 0; k < toolUses.size(); ++k)
      if (auto call = readCall(toolUses[k])) children.emplace_back(k, sideBySideCall(run, *call));
    for (auto& [k, child] : children) {
      Answer answer = co_await std::move(child);
      if (!weak) co_return true;
      results.append(answer.block);
      markChips(run, {run.stepChipsAt + k}, answer.failure);
    }
    if (!weak) co_return true;
  } else {
    for (qsizetype k = 0; k < toolUses.size(); ++k) {
      const QJsonValue block = toolUses[k];
      const std::optional<Call> call = readCall(block);
      if (!call) continue;
      const qsizetype chip = run.stepChipsAt + k;
      if (stopSeen || run.cancelled()) {
        stopSeen = true;
        results.append(ToolCallRules::stoppedBlock(call->id));
        markChips(run, {chip}, kNotRun);
        continue;
      }
      if (truncatedIds.contains(call->id)) {
        results.append(ToolCallRules::cutOffBlock(call->id));
        markChips(run, {chip}, kNotRun);
        continue;
      }
      s.setCurrentAction(ToolChipLabels::chipLabel(block.toObject()));
      AgentExecutor::ToolResult result;
      QString failure;
      // The progress lines a call posts join the trail after the step's
      // chips; they share the call's outcome.
      const qsizetype progressFrom = chipCount(run);
      if (call->name == u"approve_plan") {
        result = ToolCallRules::approvalRefusal();
        failure = kRefused;
      } else if (auto refusal = planRefusal(run, call->name)) {
        result = *refusal;
        failure = kRefused;
      } else if (auto paid = s.paidCallRefusal(call->name)) {
        result = *paid;
        failure = kRefused;
      } else {
        QCoro::Task<AgentExecutor::ToolResult> task = watched(run, *call, false);
        result = co_await std::move(task);
        if (!weak) co_return true;
        s.notePaidOutcome(call->name, result);
        failure = failureOf(result);
      }
      QList<qsizetype> marked{chip};
      for (qsizetype at = std::max(progressFrom, run.stepChipsAt + toolUses.size());
           at < chipCount(run); ++at)
        marked.append(at);
      markChips(run, marked, failure);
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
