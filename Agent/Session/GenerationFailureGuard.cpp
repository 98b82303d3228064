#include "Agent/Session/GenerationFailureGuard.h"

#include "Agent/Executor/ToolSpecs.h"

#include <QJsonObject>

namespace GenerationFailureGuard {

const QSet<QString>& paidTools() { return ToolSpecs::paidNames(); }

std::optional<AgentExecutor::ToolResult> refusal(const Counts& counts, const QString& name) {
  if (!paidTools().contains(name) || counts.value(name, 0) < kLimit) return std::nullopt;
  return AgentExecutor::ToolResult::fromJson(QJsonObject{
      {QStringLiteral("error"),
       name + QStringLiteral(" already failed ") + QString::number(kLimit) +
           QStringLiteral(" times this run, so qor stopped before spending more of the user's "
                          "credits on it.")},
      {QStringLiteral("cause"), QStringLiteral("repeated_failure")},
      {QStringLiteral("retryable"), false},
      {QStringLiteral("note"),
       QStringLiteral("Do not call this tool again in this run. Finish the rest of the work and "
                      "tell the user plainly which part could not be done and the reason the "
                      "earlier failures gave.")},
  });
}

void noteOutcome(Counts& counts, const QString& name, const AgentExecutor::ToolResult& result) {
  if (!paidTools().contains(name) || result.isImage() || !result.json.isObject()) return;
  const QJsonObject object = result.json.toObject();
  if (!object.contains(QStringLiteral("error"))) return;
  const QJsonValue retryable = object.value(QStringLiteral("retryable"));
  if (retryable.isBool() && !retryable.toBool())
    counts[name] = kLimit;
  else
    counts[name] = counts.value(name, 0) + 1;
}

}  // namespace GenerationFailureGuard
