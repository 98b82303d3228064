#include "Agent/Executor/CallerPolicy.h"

#include "Agent/Executor/ToolCatalogue.h"

#include <QJsonObject>

namespace CallerPolicy {

namespace {

ToolResult planApprovalRefusal() {
  return ToolResult::fromJson(QJsonObject{
      {"error",
       "Only the user can approve the plan (the Approve plan pill). End the turn and tell them it "
       "is ready."},
      {"cause", "plan_not_approved"},
      {"retryable", false},
  });
}

ToolResult outsideApprovalRefusal() {
  return ToolResult::fromJson(QJsonObject{
      {"error",
       "Only the user can approve the plan, in qor (the Approve plan pill). Tell them it is "
       "ready."},
      {"cause", "plan_not_approved"},
      {"retryable", false},
  });
}

ToolResult researchRefusal(const QString& name) {
  return ToolResult::fromJson(
      QJsonObject{{"error", QStringLiteral("Tool ") + name +
                                QStringLiteral(" is not available to research subagents.")}});
}

}  // namespace

std::optional<ToolResult> refusal(ToolCaller caller, const QString& name) {
  switch (caller) {
    case ToolCaller::chatAgent:
      if (name == QStringLiteral("approve_plan")) return planApprovalRefusal();
      return std::nullopt;
    case ToolCaller::researchSubagent:
      if (!ToolCatalogue::researchToolNames().contains(name)) return researchRefusal(name);
      return std::nullopt;
    case ToolCaller::outsideAgent:
      // A bearer token names a client program, not the person who approves.
      if (name == QStringLiteral("approve_plan")) return outsideApprovalRefusal();
      return std::nullopt;
    case ToolCaller::user:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace CallerPolicy
