#include "Agent/Session/PlanGate.h"

namespace PlanGate {

const QSet<QString>& alwaysAllowed() {
  static const QSet<QString> names = {
      "get_project_state",
      "get_media_library",
      "list_files",
      "list_luts",
      "detect_cameras",
      "find_shots",
      "find_moments",
      "attach_source",
      "list_fonts",
      "search_fonts",
      "list_text_styles",
      "list_motion_templates",
      "get_transcript",
      "get_footage_notes",
      "write_footage_notes",
      "capture_frame",
      "survey_footage",
      "inspect_motion",
      "measure_frame",
      "measure_clip",
      "measure_audio",
      "measure_mix",
      "analyze_audio",
      "verify_timeline",
      "find_repeated_takes",
      "list_takes",
      "seek",
      "play_pause",
      "preview_cut",
      "analyze_reference",
      "search_references",
      "list_style_profiles",
      "compare_to_reference",
      "score_fidelity",
      "index_footage",
      "search_footage",
      "watch_clip",
      "detect_sounds",
      "inspect_export",
      "delegate_research",
      "web_search",
      "write_plan",
      "get_plan",
      "approve_plan",
      "list_skills",
      "read_skill",
      "new_project",
      "open_project",
      "save_project",
      "take_action",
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
