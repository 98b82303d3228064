#include "Agent/Executor/ToolServices.h"

#include "Agent/Executor/ToolContext.h"

std::shared_ptr<const ToolServices> ToolServices::defaults() {
  static const std::shared_ptr<const ToolServices> built = std::make_shared<const ToolServices>();
  return built;
}

const ToolServices& ToolServices::of(const ToolContext& context) {
  return context.services ? *context.services : *defaults();
}
