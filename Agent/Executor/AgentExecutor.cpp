#include "Agent/Executor/AgentExecutor.h"

#include "Agent/Executor/ToolDispatch.h"
#include "Agent/Executor/ToolFailure.h"
#include "Agent/Executor/ToolServices.h"
#include "Agent/Executor/ToolSpecs.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Platform/Telemetry/CrashSentry.h"

#include <exception>

ToolContext AgentExecutor::context() const {
  return ToolContext{store,
                     playback,
                     exporter,
                     persistence.data(),
                     editor && editor->magnetEnabled(),
                     caller,
                     services ? services : ToolServices::defaults(),
                     takes,
                     reference};
}

QCoro::Task<AgentExecutor::ToolResult> AgentExecutor::execute(QString name,
                                                              QJsonObject input) const {
  // Removed on every way out of this call, a thrown exception included.
  const CrashSentry::ToolInFlight breadcrumb(name, input);
  if (ToolSpecs::find(name)) {
    if (auto refusal = CallerPolicy::refusal(caller, name)) co_return *refusal;
  }
  std::exception_ptr escaped;
  try {
    co_return co_await ToolDispatch::run(context(), name, std::move(input));
  } catch (...) {
    escaped = std::current_exception();
  }
  co_return ToolResult::fromJson(ToolFailure::result(escaped, name));
}
