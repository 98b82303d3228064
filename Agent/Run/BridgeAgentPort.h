#pragma once
// What an outside agent's "run the agent" call sees of the chat agent: it
// runs a brief as a chat run outside the prompt queue and follows its
// progress. The run is the session's own run in every respect: the user's
// Stop ends it, and its step timer does too.
//
// Thread contract: main thread only. The port holds the session weakly.

#include "Agent/Session/AgentSession.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <optional>

class AgentBridgePort {
 public:
  explicit AgentBridgePort(AgentSession& session) : session_(&session) {}

  // Runs `brief` and returns once the run has ended: true when it ran,
  // false at once when a run is already going, the brief is blank or the
  // session is gone.
  QCoro::Task<bool> runAgent(QString brief);

  bool isRunning() const { return session_ && session_->isRunning(); }
  std::optional<QString> currentAction() const;
  QList<AgentChatEntry> entries() const;
  // Calls `onChange` with each new progress label (none between labels).
  QMetaObject::Connection followProgress(QObject* context,
                                         std::function<void(std::optional<QString>)> onChange);

 private:
  QPointer<AgentSession> session_;
};
