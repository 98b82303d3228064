#include "Agent/Session/PlanGate.h"

#include "Agent/Executor/ToolCatalogue.h"
#include "Agent/Executor/ToolSpecs.h"
#include "Agent/MCP/MCPAccess.h"
#include "Agent/MCP/MCPBridge.h"

#include <gtest/gtest.h>
#include <QJsonObject>

namespace {

EditPlan planWith(EditPlan::Status status, int violations = 0) {
  EditPlan p;
  p.markdown = QStringLiteral("plan");
  p.status = status;
  for (int i = 0; i < violations; ++i) p.violations.append(QStringLiteral("v%1").arg(i));
  return p;
}

TEST(PlanGate, NoPlanOrAnApprovedPlanLetsEveryToolRun) {
  for (const std::optional<EditPlan>& plan :
       {std::optional<EditPlan>(), std::optional(planWith(EditPlan::Status::approved))}) {
    for (const QString& name : ToolCatalogue::toolNames())
      EXPECT_FALSE(PlanGate::refusal(name, plan)) << name.toStdString();
  }
}

TEST(PlanGate, ValidatedPlanHoldsEditingToolsWithTheRefusal) {
  const auto plan = std::optional(planWith(EditPlan::Status::validated));
  EXPECT_EQ(
      PlanGate::refusal("trim_clip", plan),
      (QJsonObject{{"error",
                    "trim_clip is on hold: the edit plan is validated but not approved. "
                    "Nothing on the timeline changes until a person approves the plan."},
                   {"cause", "plan_not_approved"},
                   {"retryable", false},
                   {"planStatus", "validated"},
                   {"note",
                    "END THE TURN now and tell the user the plan is ready for approval (the "
                    "Approve plan pill in qor). Do not call editing tools again this run."}}));
  for (const char* allowed : {"get_plan", "seek", "approve_plan", "write_plan"})
    EXPECT_FALSE(PlanGate::refusal(allowed, plan)) << allowed;
  for (const char* held :
       {"read_color", "detect_subjects", "study_reference_shot", "compare_motion_to_reference",
        "undo", "export_video", "Seek", "not_a_tool"})
    EXPECT_TRUE(PlanGate::refusal(held, plan)) << held;
}

TEST(PlanGate, DraftRefusalCountsItsIssues) {
  struct Case {
    int violations;
    const char* state;
  };
  const Case cases[] = {{0, "(0 issues)"}, {1, "(1 issue)"}, {3, "(3 issues)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const auto r = PlanGate::refusal("add_text", planWith(EditPlan::Status::draft, c.violations));
    ASSERT_TRUE(r);
    EXPECT_EQ(
        (*r)["error"].toString(),
        QStringLiteral("add_text is on hold: the edit plan is a draft that failed validation "
                       "%1. Nothing on the timeline changes until a person approves the plan.")
            .arg(c.state));
    EXPECT_EQ((*r)["planStatus"], "draft");
    EXPECT_EQ((*r)["note"],
              "Fix the plan with write_plan (get_plan shows the violations), then END "
              "THE TURN so the user can approve it.");
  }
}

TEST(PlanGate, AllowedSetAndCatalogueSplitAsDocumented) {
  const QSet<QString> catalogue = ToolCatalogue::toolNames();
  EXPECT_EQ(PlanGate::alwaysAllowed().size(), 50);
  EXPECT_EQ(QSet<QString>(catalogue).subtract(PlanGate::alwaysAllowed()).size(), 71);
}

// The gate and the MCP edit test read one read-only list; the gate's
// difference is the writes that leave the timeline alone, and every name
// is a tool a caller can reach (a misspelt name would gate nothing).
TEST(PlanGate, AllowedSetIsTheReadOnlyFlagPlusWritesBesideTheTimeline) {
  const QSet<QString>& readOnly = MCPAccess::readOnly();
  EXPECT_EQ(readOnly, ToolSpecs::readOnlyNames() + QSet<QString>{"list_takes"});
  EXPECT_TRUE(PlanGate::alwaysAllowed().contains(readOnly));
  EXPECT_EQ(QSet<QString>(PlanGate::alwaysAllowed()).subtract(readOnly),
            (QSet<QString>{"attach_source", "write_footage_notes", "search_references",
                           "score_fidelity", "index_footage", "delegate_research", "web_search",
                           "write_plan", "approve_plan", "new_project", "open_project",
                           "save_project", "take_action"}));
  QSet<QString> reachable = ToolCatalogue::toolNames();
  for (const QJsonValue& tool : MCPBridge::bridgeTools())
    reachable.insert(tool.toObject().value("name").toString());
  for (const QString& name : PlanGate::alwaysAllowed())
    EXPECT_TRUE(reachable.contains(name)) << name.toStdString();
}

}  // namespace
