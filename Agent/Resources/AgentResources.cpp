#include "Agent/Resources/AgentResources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerAgentResources() { Q_INIT_RESOURCE(agent); }

namespace AgentResources {

void ensureLoaded() {
  static const bool loaded = (registerAgentResources(), true);
  Q_UNUSED(loaded);
}

}  // namespace AgentResources
