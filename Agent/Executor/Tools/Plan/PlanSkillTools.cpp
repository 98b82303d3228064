// "write_plan", "get_plan", "approve_plan", "list_skills" and "read_skill".
//
// The plan lives in the document, so every change to it is one
// ProjectStore::mutate (saved, autosaved, undone and redone with the
// project); its file beside the project is a mirror (PlanSidecar).

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolInput.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Reference/ReferenceSession.h"
#include "Agent/Executor/Tools/Reference/ReferenceTools.h"
#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Agent/Executor/Tools/Support/PlanSidecar.h"
#include "Agent/Executor/Tools/Support/PlanValidator.h"
#include "Agent/Executor/Tools/ToolBodies.h"
#include "Agent/Skills/SkillLibrary.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>

namespace PlanSkillTools {

namespace {

using ToolOutput::json;

QJsonArray arrayOf(const QList<QString>& texts) { return QJsonArray::fromStringList(texts); }

// ISO 8601 in UTC with whole seconds and "Z"; null when absent.
QJsonValue dateValue(const std::optional<ReferenceDate>& date) {
  if (!date) return QJsonValue::Null;
  const qint64 seconds = date->toDateTime().toSecsSinceEpoch();
  return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate);
}

QCoro::Task<ToolResult> writePlan(ToolContext context, QJsonObject input) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const QString markdown = ToolInput::text(input, "markdown").value_or(QString()).trimmed();
  if (markdown.isEmpty()) co_return json(ToolOutput::error("markdown required"));
  const PlanValidator::Verdict verdict = PlanValidator::validate(
      markdown, ToolCatalogue::toolNames(),
      ReferenceTools::referenceContract(context.store->state(), *ReferenceSession::of(context),
                                        ReferenceTools::store(context)));
  EditPlan plan;
  plan.markdown = markdown;
  plan.status = verdict.ok ? EditPlan::Status::validated : EditPlan::Status::draft;
  if (verdict.ok) plan.validatedAt = ReferenceDate::now();
  plan.violations = verdict.violations;
  plan.warnings = verdict.warnings;
  if (!edit.commit(*context.store, [&](ProjectState& s) { s.plan = plan; }))
    co_return json(EditTools::stoppedError());
  const std::optional<QString> sidecar = PlanSidecar::write(context.persistence, plan);
  QJsonObject result{{"ok", verdict.ok},
                     {"status", editPlanStatusRawValue(plan.status)},
                     {"lines", verdict.lineCount},
                     {"timecodes", verdict.timecodeCount},
                     {"violations", arrayOf(verdict.violations)},
                     {"warnings", arrayOf(verdict.warnings)}};
  if (verdict.ok) {
    result.insert("note",
                  "Plan validated. END THE TURN now and tell the user it is ready to "
                  "approve — the timeline stays closed until they do (Approve plan pill "
                  "in qor).");
  } else {
    const qsizetype n = verdict.violations.size();
    result.insert("error", QStringLiteral("Plan rejected: ") + QString::number(n) +
                               QStringLiteral(" issue") +
                               (n == 1 ? QString() : QStringLiteral("s")) +
                               QStringLiteral(". Fix exactly these and write_plan again."));
    result.insert("cause", "plan_invalid");
    result.insert("retryable", true);
  }
  if (sidecar) result.insert("sidecar", *sidecar);
  co_return json(result);
}

QCoro::Task<ToolResult> getPlan(ToolContext context, QJsonObject) {
  const std::optional<EditPlan>& plan = context.store->state().plan;
  if (!plan)
    co_return json({{"plan", QJsonValue::Null}, {"note", "Vo zodu dud — write_plan writes one."}});
  co_return json({{"status", editPlanStatusRawValue(plan->status)},
                  {"markdown", plan->markdown},
                  {"violations", arrayOf(plan->violations)},
                  {"warnings", arrayOf(plan->warnings)},
                  {"validatedAt", dateValue(plan->validatedAt)},
                  {"approvedAt", dateValue(plan->approvedAt)}});
}

QCoro::Task<ToolResult> approvePlan(ToolContext context, QJsonObject) {
  const EditTools::Edit edit = EditTools::Edit::begin();
  const std::optional<EditPlan> plan = context.store->state().plan;
  if (!plan)
    co_return json({{"error", "No plan to approve — write_plan first."},
                    {"cause", "no_plan"},
                    {"retryable", false}});
  switch (plan->status) {
    case EditPlan::Status::approved:
      co_return json({{"ok", true}, {"status", "approved"}, {"note", "Already approved."}});
    case EditPlan::Status::draft:
      co_return json({{"error",
                       "The plan is a draft that failed validation; fix it with "
                       "write_plan before approving."},
                      {"cause", "plan_invalid"},
                      {"retryable", false},
                      {"violations", arrayOf(plan->violations)}});
    case EditPlan::Status::validated:
      break;
  }
  EditPlan approved = *plan;
  approved.status = EditPlan::Status::approved;
  approved.approvedAt = ReferenceDate::now();
  if (!edit.commit(*context.store, [&](ProjectState& s) { s.plan = approved; }))
    co_return json(EditTools::stoppedError());
  PlanSidecar::write(context.persistence, approved);
  co_return json({{"ok", true},
                  {"status", "approved"},
                  {"note", "Editing tools are open. Implement the plan section by section."}});
}

QCoro::Task<ToolResult> listSkills(ToolContext, QJsonObject) {
  QJsonArray skills;
  for (const SkillLibrary::Skill& s : SkillLibrary::all())
    skills.append(QJsonObject{{"name", s.name}, {"source", s.source}, {"bytes", s.sizeBytes}});
  co_return json({{"skills", skills},
                  {"userFolder", SkillLibrary::userDirectory()},
                  {"note",
                   "read_skill {name} for the text. Files in the user folder override "
                   "bundled ones by name."}});
}

QCoro::Task<ToolResult> readSkill(ToolContext, QJsonObject input) {
  const QString name = ToolInput::text(input, "name").value_or(QString());
  if (name.isEmpty()) co_return json(ToolOutput::error("name required"));
  if (const std::optional<QString> text = SkillLibrary::read(name))
    co_return json({{"name", name}, {"markdown", *text}});
  co_return json({{"error", QStringLiteral("No skill named ") + name +
                                QStringLiteral(". list_skills has the names.")},
                  {"cause", "not_found"},
                  {"retryable", false}});
}

}  // namespace

void registerTools(ToolBodies::Table& table) {
  using namespace ToolSchema;
  table.add(
      tool(
          "write_plan",
          R"(Writes or rewrites the project's edit plan as markdown and runs the plan validator on it. The plan is an editorial document covering story and payoff, the select list with timecodes, the cuts, rhythm, sound, music, colour, captions, the ending, and a kill list of what is out; at least 60 lines and 10 timecodes, ending with a line reading PLAN_COMPLETE, and naming no tool. Returns status "validated" (ready for a person to approve) or "draft" with the exact violations to fix. After a validated plan, END THE TURN and tell the user the plan is ready to approve. While a plan is unapproved, editing tools refuse with plan_not_approved.)",
          {string("markdown", R"(The whole plan, markdown)")}, {"markdown"}),
      {.body = writePlan, .planExempt = true});
  table.add(
      tool(
          "get_plan",
          R"(Returns the project's edit plan: markdown, status ("draft", "validated" or "approved"), and the validator's violations and warnings.)",
          {}),
      {.body = getPlan, .readOnly = true});
  table.add(
      tool(
          "approve_plan",
          R"(Approves the validated plan so editing may begin. For the person driving qor: the approve-plan control in the chat, or an MCP client. The editing agent cannot approve its own plan.)",
          {}),
      {.body = approvePlan, .planExempt = true});
  table.add(
      tool(
          "list_skills",
          R"(Lists the editorial skills on disk by name and size: the built-in editorial doctrine (priorities, story, selection, cuts, rhythm, sound, colour, genre packs and more) plus the user's own markdown files in the XDG data folder (~/.local/share/qor-video/skills/ on Linux). read_skill reads one.)",
          {}),
      {.body = listSkills, .readOnly = true});
  table.add(
      tool(
          "read_skill",
          R"(Reads one editorial skill by its full name (such as '05-sound') or its short name (such as 'sound'). The plan phase of a big job already has the core set inlined; read the others when a decision in their area comes up.)",
          {string("name", R"(Skill name from list_skills)")}, {"name"}),
      {.body = readSkill, .readOnly = true});
}

}  // namespace PlanSkillTools
