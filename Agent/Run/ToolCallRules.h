#pragma once
// The fixed rules of a step's tool calls: which calls may run side by side,
// how long the watchdog waits for each, the blocks of calls that were not
// run, and the refusal of plan approval. Pure.

#include "Agent/Executor/AgentExecutor.h"
#include "Engine/Model/ProjectState.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace ToolCallRules {

// Read-only tools whose calls may run side by side when a whole step is made
// of them (the specs marked parallel-safe).
const QSet<QString>& parallelSafe();

// Watchdog seconds of a call run one after another: its spec's time limit,
// 150 for a name without a spec (calls side by side always get 150).
double sequentialSeconds(const QString& name);
constexpr double kSideBySideSeconds = 150;

// Two or more calls, all named in `parallelSafe()`.
bool allParallelSafe(const QJsonArray& toolUses);

// {"type": "tool_result", "tool_use_id", "content": <why it did not run>, "is_error": true}
QJsonObject stoppedBlock(const QString& toolUseId);
QJsonObject cutOffBlock(const QString& toolUseId);

// The answer to every "approve_plan" call of the run: only the user approves.
AgentExecutor::ToolResult approvalRefusal();

// Whether the call looks at a motion clip: "capture_frame" at a time some
// clip of `state` covers (a clip is at least 0.2 s long).
bool looksAtMotion(const QJsonObject& input, const ProjectState& state);

}  // namespace ToolCallRules
