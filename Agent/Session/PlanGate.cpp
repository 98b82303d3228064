#include "Agent/Session/PlanGate.h"

#include "Agent/Tools/AgentTools.h"

namespace PlanGate {

const QSet<QString>& alwaysAllowed() {
  // Beyond the read-only tools, on purpose: tools that write but leave the
  // timeline alone, so an unapproved plan need not wait for them.
  static const QSet<QString> names =
      AgentTools::readOnlyToolNames() +
      QSet<QString>{
          "attach_source",        // records where footage came from
          "write_footage_notes",  // the agent's notes on the footage
          "search_references",    // reference searches and the fidelity score
          "score_fidelity",       //
          "index_footage",        // the footage index
          "delegate_research",    // research sub-tasks and the server's web search
          "web_search",           //
          "write_plan",           // the plan itself, and its approval
          "approve_plan",         //
          "new_project",          // the project as a file: new, open, save
          "open_project",         //
          "save_project",         //
          "take_action",          // settles the audition takes generation opened
      };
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
