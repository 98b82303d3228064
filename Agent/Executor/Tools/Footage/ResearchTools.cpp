// "delegate_research": reads the briefs, caps them by the size of the
// library (read once, before anything starts), and starts one subagent per
// brief at once. Each subagent is a task of its own, held in brief order and
// awaited in that order, so its report lands in its brief's slot whatever
// order they finish in (a slot is written only here, on the main thread).
// Their model calls are in flight together; their tool calls take turns on
// the main thread through an executor over this call's own objects whose
// caller is the research subagent, so CallerPolicy refuses every tool
// outside the research set there as well.
//
// The call's cancellation (Stop, or the watchdog) reaches every subagent,
// which then ends with its cancelled sentence; every subagent is still
// awaited and every report returned. Nothing reaches the chat but the
// result.

#include "Agent/Executor/Tools/Footage/ResearchTools.h"

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ToolCallCancel.h"
#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Executor/ToolOutput.h"
#include "Agent/Executor/Tools/Footage/ResearchSubagent.h"
#include "Agent/Model/CancelSignal.h"
#include "Agent/Tools/ToolSchema.h"
#include "Engine/Project/ProjectStore.h"

#include <QJsonArray>

#include <deque>

namespace {

using ToolOutput::json;

// The briefs, or nullopt unless "tasks" is a non-empty list of texts only.
std::optional<QStringList> briefsOf(const QJsonObject& input) {
  const QJsonValue tasks = input.value(QStringLiteral("tasks"));
  if (!tasks.isArray() || tasks.toArray().isEmpty()) return std::nullopt;
  QStringList briefs;
  for (const QJsonValue& t : tasks.toArray()) {
    if (!t.isString()) return std::nullopt;
    briefs.append(t.toString());
  }
  return briefs;
}

AgentExecutor researchExecutor(const ToolContext& context) {
  AgentExecutor executor;
  executor.store = context.store;
  executor.playback = context.playback;
  executor.exporter = context.exporter;
  executor.persistence = context.persistence;
  executor.caller = ToolCaller::researchSubagent;
  return executor;
}

QCoro::Task<ToolResult> delegateResearch(ToolContext context, QJsonObject input) {
  // Taken before the first suspension (see ToolCallCancel::current).
  const std::shared_ptr<CancelSignal> cancel = ToolCallCancel::current();
  std::optional<QStringList> briefs = briefsOf(input);
  if (!briefs)
    co_return json(
        ToolOutput::error(QStringLiteral("tasks (array of research brief strings) required")));
  const bool big = context.store->state().library.size() >= ResearchTools::kBigLibrary;
  *briefs = briefs->mid(0, big ? ResearchTools::kBigBriefs : ResearchTools::kBriefs);
  const int steps = big ? ResearchTools::kBigSteps : ResearchTools::kSteps;

  const AgentExecutor executor = researchExecutor(context);
  QStringList reports(briefs->size());
  std::deque<QCoro::Task<QString>> subagents;
  for (qsizetype i = 0; i < briefs->size(); ++i)
    subagents.push_back(
        ResearchSubagent::run(briefs->at(i), static_cast<int>(i), executor, steps, cancel));
  for (qsizetype i = 0; i < briefs->size(); ++i) {
    reports[i] = co_await std::move(subagents.front());
    subagents.pop_front();
  }

  QJsonArray out;
  for (qsizetype i = 0; i < briefs->size(); ++i)
    out.append(QJsonObject{{"task", briefs->at(i)}, {"findings", reports.at(i)}});
  co_return json({{"reports", out}});
}

}  // namespace

namespace ResearchTools {

void registerTools(ToolBodies::Table& table) {
  using namespace ToolChipLabels;
  using namespace ToolSchema;
  table.add(
      tool(
          "delegate_research",
          R"(Fans footage study out to parallel research sub-agents and returns their findings in one result. All tasks run at the same time, so studying 20 clips costs the wall-clock time of studying 4. ONE call carries all tasks: 2-6 briefs. Sub-agents can read transcripts, survey footage, browse files and look at frames, but cannot edit, and they do NOT see the conversation: each brief must be self-contained, name exact media ids, clip ids or file paths, and demand selects as exact sentence spans [startSec-endSec] with a one-line reason each.)",
          {array(
              "tasks", "string",
              R"(2-6 research briefs, each fully self-contained (what to study, exact ids/paths, what to return).)")},
          {"tasks"}),
      {.body = delegateResearch,
       .planExempt = true,
       .timeLimit = 480,
       .chipLabel = [](const Input& in) {
         const auto n = in.count("tasks");
         if (n && *n > 1)
           return QStringLiteral("Studying the footage \u2014 %1 researchers in parallel").arg(*n);
         return QStringLiteral("Studying the footage");
       }});
}

}  // namespace ResearchTools
