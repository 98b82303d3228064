#pragma once
// The chat's save when the process ends (quit, SIGTERM) in the middle of a
// run: the run's own end never comes, so its prompt and partial reply are
// saved here, ended as a stopped run is ("stopped" notice; tool calls the
// wire history left unanswered answered as not run), then every queued
// conversation write is made. With no run going, only the queued writes.
//
// Thread contract: main thread.

class AgentSession;

namespace ConversationAtExit {

void save(AgentSession& session);

}  // namespace ConversationAtExit
