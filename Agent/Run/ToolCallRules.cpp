#include "Agent/Run/ToolCallRules.h"

namespace ToolCallRules {

const QSet<QString>& parallelSafe() {
  static const QSet<QString> kNames = {"get_transcript", "survey_footage", "list_files",
                                       "list_fonts",     "list_luts",      "analyze_audio",
                                       "detect_cameras", "find_shots"};
  return kNames;
}

double sequentialSeconds(const QString& name) {
  // An export and its inspection take as long as the cut does; indexing a
  // library takes as long as its files (at most four at a time); a moment
  // search may wait on 8 transcriptions at once, each up to 300 s.
  static const QSet<QString> kLong = {"get_transcript",
                                      "index_footage",
                                      "duck_audio",
                                      "add_captions_from_transcript",
                                      "isolate_voice_on_clip",
                                      "clone_voice_from_clip",
                                      "generate_voiceover",
                                      "fix_spoken_line",
                                      "refine_transition",
                                      "analyze_reference",
                                      "study_reference_shot",
                                      "lift_reference_element",
                                      "import_from_url",
                                      "match_grade",
                                      "export_video",
                                      "inspect_export",
                                      "find_moments",
                                      "assemble_from_story",
                                      "detect_subjects",
                                      "track_subject",
                                      "grade_subject",
                                      "score_fidelity",
                                      "reframe_clip",
                                      "compare_motion_to_reference"};
  if (name == u"delegate_research") return 480;
  // Longer than the sound studio's own 300 s reply limit, so the client's
  // time-out answers first and a generation it still waits for is never
  // abandoned under it.
  if (name == u"generate_music" || name == u"generate_sfx") return 360;
  // The video client polls a job for up to 720 s: a limit under that would
  // abandon a render the client still waits for.
  if (name == u"generate_video" || name == u"generate_transition") return 780;
  if (kLong.contains(name)) return 600;
  return 150;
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
