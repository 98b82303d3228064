#include "Agent/Executor/AgentExecutor.h"

#include "Engine/Project/ProjectPersistence.h"
#include "Platform/Telemetry/CrashSentry.h"

QCoro::Task<AgentExecutor::ToolResult> AgentExecutor::execute(QString name,
                                                              QJsonObject input) const {
  const CrashSentry::ToolInFlight breadcrumb(name, input);
  co_return ToolResult::fromJson(
      QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown tool: ") + name}});
}
