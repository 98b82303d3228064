#include "Agent/Executor/Tools/Reference/ReferenceSession.h"

#include "Agent/Executor/AgentExecutor.h"
#include "Agent/Executor/ToolContext.h"
#include "Agent/Executor/Tools/Reference/ReferenceSeams.h"
#include "Agent/Executor/ToolServices.h"

std::shared_ptr<ReferenceSession> ReferenceSession::of(const ToolContext& context) {
  return context.reference ? context.reference : std::make_shared<ReferenceSession>();
}

std::shared_ptr<ReferenceSession> newReferenceSession() {
  return std::make_shared<ReferenceSession>();
}

const ReferenceSeams& ReferenceSeams::of(const ToolContext& context) {
  static const ReferenceSeams real;
  const std::shared_ptr<const ReferenceSeams>& set = ToolServices::of(context).referenceTools;
  return set ? *set : real;
}
