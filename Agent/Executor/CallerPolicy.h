#pragma once
// Who is calling a tool, and what each caller may not run. The executor
// checks this before the dispatch, so a caller that forgets its own guard
// (or hands a wider tool list to a research subagent) still cannot:
//
//   caller            refused
//   chatAgent         "approve_plan" (only a person approves a plan)
//   researchSubagent  every tool outside ToolCatalogue::researchToolNames()
//                     ("approve_plan" among them)
//   outsideAgent      "approve_plan" (a bearer token names a client program,
//                     not the person who approves)
//   user              nothing (the user's own interface)
//
// The executor asks only about names the dispatch knows; any other name gets
// the dispatch's unknown-tool error whoever calls.

#include "Agent/Executor/ToolResult.h"

#include <QString>

#include <optional>

enum class ToolCaller { chatAgent, researchSubagent, outsideAgent, user };

namespace CallerPolicy {

// The refusal for `caller` running `name`, or nullopt when it may.
std::optional<ToolResult> refusal(ToolCaller caller, const QString& name);

}  // namespace CallerPolicy
