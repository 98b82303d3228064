#include "App/ConversationAtExit.h"

#include "Agent/Run/ToolCallRules.h"
#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

// The wire history with the tool calls of its last assistant turn answered
// as stopped, when that turn asked for tools and no answer followed: the
// model refuses a history whose tool calls go unanswered.
QJsonArray answered(QJsonArray wire) {
  if (wire.isEmpty()) return wire;
  const QJsonObject last = wire.last().toObject();
  if (last.value(QStringLiteral("role")).toString() != u"assistant") return wire;
  QJsonArray results;
  for (const QJsonValue& block : last.value(QStringLiteral("content")).toArray()) {
    const QJsonObject b = block.toObject();
    if (b.value(QStringLiteral("type")).toString() == u"tool_use")
      results.append(ToolCallRules::stoppedBlock(b.value(QStringLiteral("id")).toString()));
  }
  if (results.isEmpty()) return wire;
  wire.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                          {QStringLiteral("content"), results}});
  return wire;
}

}  // namespace

namespace ConversationAtExit {

void save(AgentSession& session) {
  if (session.isRunning()) {
    session.appendStoppedNotice();
    session.setApiMessages(answered(session.apiMessages()));
    session.persistConversation();
  }
  ConversationStore::flush();
}

}  // namespace ConversationAtExit
