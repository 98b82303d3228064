#include "Agent/Session/AgentSession.h"

#include "Agent/Model/CancelSignal.h"
#include "Engine/Persistence/ProjectPersistence.h"
#include "Engine/Project/ProjectStore.h"

#include <QThread>

const QString AgentSession::kStoppingLabel = QStringLiteral("stopping\u2026");
const QString AgentSession::kFirstLabel = QStringLiteral("Reading the brief");

AgentSession::AgentSession(ProjectStore& store, PlaybackController& playback, Exporter& exporter,
                           QObject* parent)
    : QObject(parent), store_(store) {
  executor_.store = &store;
  executor_.playback = &playback;
  executor_.exporter = &exporter;
  conversationKey_ = storeKey();
  // Synchronous: nothing of the run can resume between the load and this.
  connect(&store_, &ProjectStore::loadCountAboutToChange, this, &AgentSession::onDocumentReplaced);
  observeNotifications();
}

AgentSession::~AgentSession() { forgetNotifications(); }

QString AgentSession::storeKey() const {
  return store_.state().documentID.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> AgentSession::pending(Audition kind) const {
  const QStringList& ids = pending_[int(kind)];
  if (ids.isEmpty()) return std::nullopt;
  return ids.last();
}

QStringList AgentSession::pendingAll(Audition kind) const { return pending_[int(kind)]; }

void AgentSession::setPending(Audition kind, const std::optional<QString>& id) {
  QStringList& ids = pending_[int(kind)];
  if (!id)
    ids.clear();
  else if (kind != Audition::voice)
    ids = QStringList{*id};
  else if (!ids.contains(*id))
    ids.append(*id);
}

void AgentSession::setPersistence(ProjectPersistence* persistence) {
  persistence_ = persistence;
  executor_.persistence = persistence;
}

void AgentSession::setEntries(QList<AgentChatEntry> entries) {
  entries_ = std::move(entries);
  layout_.setEmpty(entries_.isEmpty());
  emit entriesChanged();
}

void AgentSession::appendEntry(const AgentChatEntry& entry) {
  entries_.append(entry);
  layout_.setEmpty(false);
  emit entriesChanged();
}

void AgentSession::replaceEntry(qsizetype index, const AgentChatEntry& entry) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index] = entry;
  emit entriesChanged();
}

void AgentSession::setCurrentAction(const std::optional<QString>& action) {
  const std::optional<QString> old = currentAction_;
  currentAction_ = action;
  if (old != action) emit currentActionChanged();
  // The trace: distinct consecutive labels of the running run.
  if (!isRunning_ || !action) return;
  if (old && *old == *action) return;
  if (*action == kStoppingLabel) return;
  if (!traceSteps_.isEmpty() && traceSteps_.last() == *action) return;
  traceSteps_.append(*action);
  emit traceStepsChanged();
  bumpStreamTick();
}

void AgentSession::setQuickReplies(const QStringList& replies) {
  if (replies == quickReplies_) return;
  quickReplies_ = replies;
  emit quickRepliesChanged();
}

void AgentSession::setApiMessages(const QJsonArray& messages) { apiMessages_ = messages; }

void AgentSession::bumpStreamTick() { emit streamTickChanged(++streamTick_); }

void AgentSession::setRunning(bool running) {
  if (running == isRunning_) return;
  isRunning_ = running;
  emit isRunningChanged(running);
}

void AgentSession::setStopping(bool stopping) {
  if (stopping == isStopping_) return;
  isStopping_ = stopping;
  emit isStoppingChanged(stopping);
}

std::optional<AgentExecutor::ToolResult> AgentSession::paidCallRefusal(const QString& name) const {
  return GenerationFailureGuard::refusal(paidFailures_, name);
}

void AgentSession::notePaidOutcome(const QString& name, const AgentExecutor::ToolResult& result) {
  GenerationFailureGuard::noteOutcome(paidFailures_, name, result);
}
