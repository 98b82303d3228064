#pragma once
// The agent's bundled texts (system prompt pieces under ":/prompt", skill
// files under ":/skills") are compiled into the static library; this makes
// sure they are registered before the first read.

namespace AgentResources {

// Registers the resources once; cheap to call on every access.
void ensureLoaded();

}  // namespace AgentResources
