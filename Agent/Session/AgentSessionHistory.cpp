// Wire-history upkeep of the session: tool-result blocks, compaction, and the
// stopped notice.

#include "Agent/Model/MessagesWire.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/HistoryCompaction.h"

QJsonObject AgentSession::toolResultDict(const AgentExecutor::ToolResult& result,
                                         const QString& toolUseId) {
  if (result.isImage())
    return MessagesWire::imageToolResultBlock(result.base64, result.mediaType, result.text,
                                              toolUseId);
  return MessagesWire::toolResultBlock(result.json, toolUseId);
}

void AgentSession::compactHistory() { setApiMessages(HistoryCompaction::compacted(apiMessages_)); }

void AgentSession::appendStoppedNotice() {
  if (!entries_.isEmpty()) {
    const AgentChatEntry& last = entries_.last();
    if (last.role == AgentChatEntry::Role::assistant && last.text.isEmpty() &&
        last.toolChips.isEmpty()) {
      QList<AgentChatEntry> shortened = entries_;
      shortened.removeLast();
      setEntries(shortened);
    }
  }
  QList<AgentChatEntry> next = entries_;
  next.append(AgentChatEntry::assistant(QStringLiteral("stopped"), true));
  setEntries(next);
}
