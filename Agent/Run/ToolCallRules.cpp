#include "Agent/Run/ToolCallRules.h"

#include "Agent/Executor/ToolSpecs.h"

namespace ToolCallRules {

const QSet<QString>& parallelSafe() { return ToolSpecs::parallelSafeNames(); }

double sequentialSeconds(const QString& name) {
  const ToolSpec* spec = ToolSpecs::find(name);
  return spec ? spec->timeLimit : ToolSpec{}.timeLimit;
}

bool allParallelSafe(const QJsonArray& toolUses) {
  if (toolUses.size() < 2) return false;
  return std::all_of(toolUses.begin(), toolUses.end(), [](const QJsonValue& block) {
    const QJsonValue name = block.toObject().value(QStringLiteral("name"));
    return name.isString() && parallelSafe().contains(name.toString());
  });
}

namespace {

QJsonObject skippedBlock(const QString& toolUseId, const QString& why) {
  return {{QStringLiteral("type"), QStringLiteral("tool_result")},
          {QStringLiteral("tool_use_id"), toolUseId},
          {QStringLiteral("content"), why},
          {QStringLiteral("is_error"), true}};
}

}  // namespace

QJsonObject stoppedBlock(const QString& toolUseId) {
  return skippedBlock(toolUseId,
                      QStringLiteral("The user stopped the run before this action executed."));
}

QJsonObject cutOffBlock(const QString& toolUseId) {
  return skippedBlock(
      toolUseId, QStringLiteral("This tool call's input was cut off by the output limit and was "
                                "NOT executed. Re-issue it (and any calls you hadn't made yet), "
                                "keeping each turn smaller."));
}

AgentExecutor::ToolResult approvalRefusal() {
  return AgentExecutor::ToolResult::fromJson(QJsonObject{
      {QStringLiteral("error"),
       QStringLiteral("Only the user can approve the plan (the Approve plan pill, or approve_plan "
                      "from an MCP client). End the turn and tell them it is ready.")},
      {QStringLiteral("cause"), QStringLiteral("plan_not_approved")},
      {QStringLiteral("retryable"), false}});
}

bool looksAtMotion(const QJsonObject& input, const ProjectState& state) {
  const QJsonValue at = input.value(QStringLiteral("atSeconds"));
  if (!at.isDouble()) return false;
  const double t = at.toDouble();
  return std::any_of(state.motions.begin(), state.motions.end(), [t](const MotionClip& clip) {
    const double length = std::max(clip.spec.durationSeconds, 0.2);
    return t >= clip.timelineStart && t < clip.timelineStart + length;
  });
}

}  // namespace ToolCallRules
