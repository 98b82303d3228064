#pragma once
// Bounds how long a run waits for one tool call. Three racers: the tool's
// own work, a stop poller (checks `stopRequested` at once, then every
// 200 ms) and a timer of `seconds`. The first to finish delivers the one
// result the caller gets: the tool's result, `stopResult` or
// `timeoutResult`. Exactly one result is delivered.
//
// Abandoned work (the poller or the timer won) is cancelled through
// `cancel`, raised at that moment; tools check it before they change the
// document (ToolCallCancel::mutate), so the model is told the call did not
// happen. The work itself may run on to its end; its result is dropped.
//
// Thread contract: main thread only; `stopRequested` and the resumption of
// the caller happen there.

#include "Agent/Executor/AgentExecutor.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class CancelSignal;

namespace ToolWatchdog {

constexpr std::chrono::milliseconds kStopPollInterval{200};

using Work = std::function<QCoro::Task<AgentExecutor::ToolResult>()>;

// `seconds` must be finite and not negative.
QCoro::Task<AgentExecutor::ToolResult> withWatchdog(double seconds, QString name,
                                                    std::function<bool()> stopRequested, Work work,
                                                    std::shared_ptr<CancelSignal> cancel = {});

// {"error": "The user stopped the run while <name> was in flight. It was
// cancelled and did not happen ..."}
AgentExecutor::ToolResult stopResult(const QString& name);
// {"error": "<name> took longer than <whole seconds>s and was abandoned. It was
// cancelled and did not happen. <advice>"}
AgentExecutor::ToolResult timeoutResult(const QString& name, double seconds);

}  // namespace ToolWatchdog
