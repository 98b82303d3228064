#include "Agent/Session/PlanGate.h"

#include "Agent/Executor/ToolSpecs.h"

namespace PlanGate {

const QSet<QString>& alwaysAllowed() {
  // Beyond the registered specs, the tools qor runs elsewhere: the
  // provider's web search, and the project file and the audition takes,
  // which the outside agents' bridge runs itself.
  static const QSet<QString> names =
      ToolSpecs::readOnlyNames() + ToolSpecs::planExemptNames() +
      QSet<QString>{"web_search", "open_project", "save_project", "take_action", "list_takes"};
  return names;
}

std::optional<QJsonObject> refusal(const QString& toolName, const std::optional<EditPlan>& plan) {
  if (!plan || plan->status == EditPlan::Status::approved) return std::nullopt;
  if (alwaysAllowed().contains(toolName)) return std::nullopt;

  QString state;
  QString note;
  if (plan->status == EditPlan::Status::validated) {
    state = QStringLiteral("validated but not approved");
    note = QStringLiteral(
        "END THE TURN now and tell the user the plan is ready for approval (the Approve plan "
        "pill in qor). Do not call editing tools again this run.");
  } else {
    const qsizetype n = plan->violations.size();
    state = QStringLiteral("a draft that failed validation (%1 %2)")
                .arg(n)
                .arg(n == 1 ? QStringLiteral("issue") : QStringLiteral("issues"));
    note = QStringLiteral(
        "Fix the plan with write_plan (get_plan shows the violations), then END THE TURN so the "
        "user can approve it.");
  }
  return QJsonObject{
      {QStringLiteral("error"), toolName + QStringLiteral(" is on hold: the edit plan is ") +
                                    state +
                                    QStringLiteral(". Nothing on the timeline changes until a "
                                                   "person approves the plan.")},
      {QStringLiteral("cause"), QStringLiteral("plan_not_approved")},
      {QStringLiteral("retryable"), false},
      {QStringLiteral("planStatus"), editPlanStatusRawValue(plan->status)},
      {QStringLiteral("note"), note},
  };
}

}  // namespace PlanGate
