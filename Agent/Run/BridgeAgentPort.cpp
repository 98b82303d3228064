#include "Agent/Run/BridgeAgentPort.h"

QCoro::Task<bool> AgentBridgePort::runAgent(QString brief) {
  if (!session_ || session_->isRunning() || brief.trimmed().isEmpty()) co_return false;
  QCoro::Task<> run = session_->send(brief);
  co_await std::move(run);
  co_return true;
}

std::optional<QString> AgentBridgePort::currentAction() const {
  return session_ ? session_->currentAction() : std::nullopt;
}

QList<AgentChatEntry> AgentBridgePort::entries() const {
  return session_ ? session_->entries() : QList<AgentChatEntry>{};
}

QMetaObject::Connection AgentBridgePort::followProgress(
    QObject* context, std::function<void(std::optional<QString>)> onChange) {
  if (!session_) return {};
  AgentSession* session = session_.data();
  return QObject::connect(session, &AgentSession::currentActionChanged, context,
                          [session, onChange] { onChange(session->currentAction()); });
}
