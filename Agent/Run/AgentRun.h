#pragma once
// One agent run: a user prompt turned into streamed model steps and the tool
// calls they ask for, until the model ends its turn and no gate objects, the
// step budget runs out, the user stops the run or the model call fails.
// Installed into the session with `session.setRunLoop(AgentRun::loop())`.
//
// Budget: rounds of 40 steps, 3 rounds (6 for a big job). A round exhausted
// after tool work starts the next one with a take-stock turn; the last round
// exhausted ends the run as "stopped" with the step-limit notice (the user
// did not get what was asked, so no reply chips follow).
//
// Tool calls run through the run's tool runner (the executor by default)
// under the watchdog. A call the watchdog abandons has its CancelSignal
// raised: tools check it before they change the document
// (`ToolCallCancel::mutate`), so its late result changes nothing, and the
// model is told it did not happen.
//
// Thread contract: main thread only. The run holds the session through a
// QPointer across every await and ends quietly once it is gone.

#include "Agent/Session/AgentSession.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class CancelSignal;

namespace AgentRun {

// Runs one tool body. `cancel` is raised when the watchdog abandons the call.
using ToolRunner = std::function<QCoro::Task<AgentExecutor::ToolResult>(
    AgentSession& session, AgentSession::RunContext run, QString name, QJsonObject input,
    std::shared_ptr<CancelSignal> cancel)>;

struct Options {
  // Empty: the session's executor (`AgentSession::executeTool`).
  ToolRunner toolRunner;
  // Watchdog seconds of one call; empty: the fixed table by tool name.
  std::function<double(const QString& name, bool sideBySide)> toolSeconds;
  // A model step that takes longer ends the run as stopped.
  std::chrono::milliseconds stepLimit{300000};
};

constexpr int kRounds = 3;
constexpr int kBigJobRounds = 6;
constexpr qint64 kCompactThreshold = 80000;  // tokens of context
constexpr qint64 kCompactInterval = 40000;   // tokens of growth between two compactions
extern const QString kModel;                 // "claude-sonnet-5"
extern const QString kEffort;                // "medium"

AgentSession::RunLoop loop(Options options = {});

}  // namespace AgentRun
