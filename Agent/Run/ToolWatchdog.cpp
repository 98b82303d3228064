#include "Agent/Run/ToolWatchdog.h"

#include "Agent/Executor/ToolSpecs.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Model/Wakeup.h"

#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <optional>

namespace ToolWatchdog {

namespace {

// The latch the three racers share; the first claim wins.
struct Race : std::enable_shared_from_this<Race> {
  bool claimed = false;
  std::optional<AgentExecutor::ToolResult> result;
  Wakeup settled;  // fired by the winner

  // The caller resumes from the event loop, never inside the winner's own
  // call stack (a timer's signal, the work's last step), which the caller's
  // return may destroy.
  bool deliver(AgentExecutor::ToolResult r) {
    if (claimed) return false;
    claimed = true;
    result = std::move(r);
    QTimer::singleShot(0, &settled, [self = shared_from_this()] { emit self->settled.fired(); });
    return true;
  }
};

QCoro::Task<> runWork(std::shared_ptr<Race> race, Work work) {
  QCoro::Task<AgentExecutor::ToolResult> task = work();
  AgentExecutor::ToolResult result = co_await std::move(task);
  race->deliver(std::move(result));
}

}  // namespace

AgentExecutor::ToolResult stopResult(const QString& name) {
  return AgentExecutor::ToolResult::fromJson(QJsonObject{
      {QStringLiteral("error"),
       QStringLiteral("The user stopped the run while ") + name +
           QStringLiteral(" was in flight. It was cancelled and did not happen \u2014 do nothing "
                          "further.")}});
}

AgentExecutor::ToolResult timeoutResult(const QString& name, double seconds) {
  const ToolSpec* spec = ToolSpecs::find(name);
  const bool sound = spec && spec->advice == ToolSpec::Advice::slowSound;
  const QString advice =
      sound ? QStringLiteral(
                  " The sound service is slow right now. Tell the user plainly, KEEP EDITING the "
                  "rest of the request, and retry this generation ONCE at the very end of the run "
                  "\u2014 do not retry it now and do not stall the edit waiting for it.")
            : QStringLiteral(
                  " The app may be under heavy load. Re-check project state before retrying; do "
                  "not assume the action happened.");
  return AgentExecutor::ToolResult::fromJson(QJsonObject{
      {QStringLiteral("error"),
       name + QStringLiteral(" took longer than ") + QString::number(qint64(std::trunc(seconds))) +
           QStringLiteral("s and was abandoned. It was cancelled and did not happen.") + advice}});
}

QCoro::Task<AgentExecutor::ToolResult> withWatchdog(double seconds, QString name,
                                                    std::function<bool()> stopRequested, Work work,
                                                    std::shared_ptr<CancelSignal> cancel) {
  auto race = std::make_shared<Race>();
  const auto abandon = [race, cancel](AgentExecutor::ToolResult r) {
    if (race->deliver(std::move(r)) && cancel) cancel->cancel();
  };

  // The work starts at once and runs until its first suspension.
  runWork(race, std::move(work));

  QTimer poller;
  QTimer timer;
  if (!race->claimed) {
    const auto poll = [&, abandon] {
      if (race->claimed) {
        poller.stop();
        return;
      }
      if (stopRequested && stopRequested()) {
        poller.stop();
        abandon(stopResult(name));
      }
    };
    QObject::connect(&poller, &QTimer::timeout, &race->settled, poll);
    poller.start(kStopPollInterval);
    poll();
  }
  if (!race->claimed) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &race->settled,
                     [&, abandon] { abandon(timeoutResult(name, seconds)); });
    timer.start(std::chrono::milliseconds(qint64(seconds * 1000)));
    co_await race->settled.wait();
  }
  co_return *race->result;
}

}  // namespace ToolWatchdog
