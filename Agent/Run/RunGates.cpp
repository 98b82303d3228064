#include "Agent/Run/RunGates.h"

#include "Engine/Edit/TimelineLint.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace RunGates {

const QString kEmptyTurn = QStringLiteral(
    "[system] Your last turn produced no output at all. Do not repeat that. Pick up the user's "
    "task exactly where it stands and CONTINUE IT WITH TOOL CALLS now. If you were planning, the "
    "plan is done \u2014 execute it.");
const QString kOutputLimit = QStringLiteral(
    "[system] Your reply hit the per-turn output limit and was cut off. Continue exactly where "
    "you left off. Do not repeat what you already wrote. If you were describing a plan or a cut "
    "list, stop narrating and execute it with tool calls instead.");
const QString kBudgetTurn = QStringLiteral(
    "[system] You used the whole step budget. The job is NOT done until the user's ask is "
    "complete. Take stock of the project state in one tool call, then keep executing. Do not "
    "start over; continue from exactly where the timeline stands.");
const QString kMotionTurn = QStringLiteral(
    "[system] You created or changed a motion clip in this run and have not looked at it since. "
    "Call inspect_motion on it once (a contact sheet plus the meter). If lint shows errors or "
    "deadPercent is 30 or more, make ONE correction pass with an update_motion_clip patch, then "
    "finish. Change nothing else.");
const QString kStepLimitNote = QStringLiteral(
    "I hit this run's step limit before finishing. Say \"continue\" and I'll pick up where I "
    "left off.");

std::optional<QString> lintTurn(const QJsonObject& report, const QSet<QString>& baseline) {
  const QSet<QString> now = TimelineLint::fingerprints(report);
  if ((now - baseline).isEmpty()) return std::nullopt;
  QString violations = QStringLiteral("[]");
  const QJsonValue entry = report.value(QStringLiteral("violations"));
  const QJsonArray list = entry.toArray();
  if (entry.isArray() &&
      std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); }))
    violations = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
  return QStringLiteral(
             "[system] verify_timeline found structural problems this edit introduced: ") +
         violations +
         QStringLiteral(
             "\nFix exactly these (close_gaps for v1Gap, trim_clip edge adjustments for "
             "midWordEdge, re-link or re-place for link issues), run verify_timeline to confirm, "
             "then finish. Change nothing else.");
}

std::optional<QString> durationTurn(double startSeconds, double nowSeconds) {
  if (!(startSeconds > kDurationGateMinimum) || !(nowSeconds < kDurationGateShare * startSeconds))
    return std::nullopt;
  return QStringLiteral("[system] This run cut the timeline from ") +
         QString::asprintf("%.1f", startSeconds) + QStringLiteral("s to ") +
         QString::asprintf("%.1f", nowSeconds) +
         QStringLiteral(
             "s \u2014 more than 40 percent of the material is gone. If the user explicitly asked "
             "for a shorter cut or named a runtime target, continue and state both durations in "
             "your summary. If they asked you to IMPROVE the footage (make it interesting, "
             "punchier, more polished), this is the wrong move: restore the removed material and "
             "deliver the ask additively instead \u2014 pacing, captions on the lines that land, "
             "sound, speed variation on slow stretches, a grade, a strong open.");
}

}  // namespace RunGates
