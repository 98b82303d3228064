// Prompt intake, the queue, stop, and the run's start and end.

#include "Agent/Model/CancelSignal.h"
#include "Agent/Session/AgentSession.h"
#include "Engine/Persistence/ProjectPersistence.h"

#include <QTimer>

void AgentSession::submit(const QString& prompt, const std::optional<QString>& context,
                          const std::optional<QString>& contextLabel) {
  if (isRunning_) {
    queued_.append(QueuedPrompt{QUuid::createUuid(), prompt, context, contextLabel});
    emit queuedChanged();
    return;
  }
  fire({prompt, context, contextLabel});
}

void AgentSession::fire(const RunRequest& request) {
  if (isRunning_) return;
  auto body = [](QPointer<AgentSession> self, RunRequest r) -> QCoro::Task<> {
    if (!self) co_return;
    co_await self->send(r.prompt, r.context, r.contextLabel);
  };
  // Replacing the previous handle does not cancel its task; it has ended or
  // is about to.
  runTask_.emplace(body(QPointer<AgentSession>(this), request));
}

void AgentSession::drainQueue() {
  if (isRunning_ || queued_.isEmpty()) return;
  QTimer::singleShot(kDrainDelayMs, this, [this] {
    if (isRunning_ || queued_.isEmpty()) return;
    const QueuedPrompt next = queued_.takeFirst();
    emit queuedChanged();
    fire({next.prompt, next.context, next.contextLabel});
  });
}

void AgentSession::promoteQueued(const QUuid& id) {
  const auto it = std::find_if(queued_.begin(), queued_.end(),
                               [&](const QueuedPrompt& q) { return q.id == id; });
  if (it == queued_.end()) return;
  const QueuedPrompt promoted = *it;
  queued_.erase(it);
  queued_.prepend(promoted);
  emit queuedChanged();
  if (isRunning_)
    stop();
  else
    drainQueue();
}

void AgentSession::discardQueued(const QUuid& id) {
  if (queued_.removeIf([&](const QueuedPrompt& q) { return q.id == id; }) > 0) emit queuedChanged();
}

void AgentSession::stop() {
  if (!isRunning_) return;
  setStopping(true);
  setCurrentAction(kStoppingLabel);
  if (runCancel_) runCancel_->cancel();
}

QCoro::Task<> AgentSession::send(QString prompt, std::optional<QString> context,
                                 std::optional<QString> contextLabel) {
  if (isRunning_ || prompt.trimmed().isEmpty()) co_return;
  QPointer<AgentSession> self(this);
  beginRun();
  RunContext run{{prompt, context, contextLabel}, runCancel_, documentEpoch_};
  if (runLoop_) {
    const RunLoop loop = runLoop_;
    co_await loop(*this, std::move(run));
  }
  if (!self) co_return;
  endRun();
  if (switchAfterRun_) {
    switchAfterRun_ = false;
    replaceConversation();
  }
}

void AgentSession::beginRun() {
  runCancel_ = std::make_shared<CancelSignal>();
  setRunning(true);
  setQuickReplies({});
  paidFailures_.clear();
  if (!traceSteps_.isEmpty()) {
    traceSteps_.clear();
    emit traceStepsChanged();
  }
  setCurrentAction(kFirstLabel);
}

void AgentSession::endRun(bool save) {
  if (!isRunning_) return;
  setRunning(false);
  setStopping(false);
  setCurrentAction(std::nullopt);
  drainQueue();
  if (save) persistConversation();
}

void AgentSession::onDocumentReplaced() {
  ++documentEpoch_;
  // What the reference tools learnt belongs to the project being closed; a
  // stopped run still under way keeps writing to the record it began with.
  executor_.reference = newReferenceSession();
  stop();
}

namespace {

AgentExecutor::ToolResult projectSwitched(const QString& name) {
  return AgentExecutor::ToolResult::fromJson(
      QJsonObject{{QStringLiteral("error"),
                   QStringLiteral("Another project was opened while this run was going, so ") +
                       name + QStringLiteral(" did not run. Stop here.")},
                  {QStringLiteral("cause"), QStringLiteral("project_switched")},
                  {QStringLiteral("retryable"), false}});
}

}  // namespace

QCoro::Task<AgentExecutor::ToolResult> AgentSession::runTool(RunContext run, QString name,
                                                             QJsonObject input) {
  if (run.documentEpoch != documentEpoch_) co_return projectSwitched(name);
  if (auto refusal = paidCallRefusal(name)) co_return *refusal;
  QPointer<AgentSession> self(this);
  AgentExecutor::ToolResult result = co_await executeTool(run, name, input);
  if (self) notePaidOutcome(name, result);
  co_return result;
}

QCoro::Task<AgentExecutor::ToolResult> AgentSession::executeTool(RunContext run, QString name,
                                                                 QJsonObject input) {
  if (run.documentEpoch != documentEpoch_) co_return projectSwitched(name);
  const AgentExecutor executor = executor_;
  AgentExecutor::ToolResult result = co_await executor.execute(name, input);
  co_return result;
}
