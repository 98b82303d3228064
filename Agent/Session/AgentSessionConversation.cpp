// The project's saved conversation: persist, restore, clear, switch.

#include "Agent/Session/AgentSession.h"
#include "Agent/Session/ConversationStore.h"
#include "Agent/Session/QuickReplies.h"

#include <QDateTime>
#include <QJsonDocument>

void AgentSession::persistConversation() {
  if (entries_.isEmpty()) {
    ConversationStore::remove(conversationKey_);
    return;
  }
  ConversationStore::Snapshot snapshot;
  snapshot.wire = QJsonDocument(apiMessages_).toJson(QJsonDocument::Compact);
  for (const AgentChatEntry& e : entries_)
    snapshot.entries.append({e.role == AgentChatEntry::Role::user ? QStringLiteral("user")
                                                                  : QStringLiteral("assistant"),
                             e.text, e.toolChips, e.contextLabel, e.isError, e.isNotice,
                             e.workedSeconds, e.chipFailures});
  const QDateTime now = QDateTime::currentDateTimeUtc();
  snapshot.savedAt = now.addMSecs(-now.time().msec());
  ConversationStore::save(snapshot, conversationKey_);
}

void AgentSession::restoreConversation() {
  if (isRunning_) return;
  const QString key = storeKey();
  const std::optional<ConversationStore::Snapshot> snapshot = ConversationStore::read(key);
  if (!snapshot) return;
  conversationKey_ = key;

  QList<AgentChatEntry> restored;
  for (const ConversationStore::Snapshot::Entry& s : snapshot->entries) {
    AgentChatEntry e;
    e.role = s.role == u"user" ? AgentChatEntry::Role::user : AgentChatEntry::Role::assistant;
    e.text = s.text;
    e.toolChips = s.toolChips;
    e.contextLabel = s.contextLabel;
    e.isError = s.isError;
    e.isNotice = s.isNotice;
    e.workedSeconds = s.workedSeconds;
    e.chipFailures = s.chipFailures.mid(0, s.toolChips.size());
    restored.append(e);
  }
  setEntries(restored);

  const QJsonDocument wire = QJsonDocument::fromJson(snapshot->wire);
  const QJsonArray messages = wire.array();
  if (wire.isArray() && std::all_of(messages.begin(), messages.end(),
                                    [](const QJsonValue& v) { return v.isObject(); }))
    setApiMessages(messages);

  const bool offersReplies = !entries_.isEmpty() &&
                             entries_.last().role == AgentChatEntry::Role::assistant &&
                             !entries_.last().isNotice && !entries_.last().isError;
  setQuickReplies(offersReplies ? QuickReplies::options(entries_.last().text) : QStringList());
}

void AgentSession::clear() {
  setEntries({});
  setApiMessages({});
  setQuickReplies({});
  ConversationStore::remove(conversationKey_);
}

void AgentSession::switchDocument() {
  if (isRunning_) {
    // The run belongs to the project that was open; it is stopped, saves its
    // conversation there when it ends, and only then the switch happens.
    switchAfterRun_ = true;
    stop();
    return;
  }
  replaceConversation();
}

void AgentSession::replaceConversation() {
  // What the last conversation offered or was waiting to attach belongs to
  // it: a reply pill would answer a question asked in another project, a
  // pending take group would land its card on another project's reply.
  setEntries({});
  setApiMessages({});
  setQuickReplies({});
  for (QStringList& ids : pending_) ids.clear();
  conversationKey_ = storeKey();
  restoreConversation();
}
