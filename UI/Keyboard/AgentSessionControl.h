#pragma once
// The keyboard's door to the agent session of the open project. Main thread.

#include "Agent/Session/AgentSession.h"
#include "Engine/Shortcuts/EditorCommandTargets.h"

class AgentSessionControl : public AgentRunControl {
 public:
  explicit AgentSessionControl(AgentSession& session) : session_(session) {}
  bool isRunning() const override { return session_.isRunning(); }
  void stop() override { session_.stop(); }

 private:
  AgentSession& session_;
};
