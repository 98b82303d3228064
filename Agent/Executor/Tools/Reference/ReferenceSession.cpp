#include "Agent/Executor/Tools/Reference/ReferenceSession.h"

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ToolContext.h"

std::shared_ptr<ReferenceSession> ReferenceSession::of(const ToolContext& context) {
  return context.reference ? context.reference : std::make_shared<ReferenceSession>();
}

std::shared_ptr<ReferenceSession> newReferenceSession() {
  return std::make_shared<ReferenceSession>();
}
