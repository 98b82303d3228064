#pragma once
// Stops a run from calling a paid generation tool again and again against a
// failing service: once a guarded tool has failed twice in the run (or once
// with "retryable": false), further calls of it in the same run are refused
// without executing. Counts live in the session, per run. Pure functions over
// the counts.

#include "Agent/Executor/AgentExecutor.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace GenerationFailureGuard {

using Counts = QHash<QString, int>;  // tool name -> failures in this run; absent = 0

constexpr int kLimit = 2;

// The guarded tools: the specs marked paid.
const QSet<QString>& paidTools();

// The refusal when the call must not run: {"error", "cause":
// "repeated_failure", "retryable": false, "note"}. Changes nothing.
std::optional<AgentExecutor::ToolResult> refusal(const Counts& counts, const QString& name);

// Counts a failed result of a guarded tool (a JSON object with "error"):
// "retryable": false reaches the limit at once, anything else adds one. A
// success neither counts nor resets.
void noteOutcome(Counts& counts, const QString& name, const AgentExecutor::ToolResult& result);

}  // namespace GenerationFailureGuard
