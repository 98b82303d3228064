// What the session hears from the rest of the process: named notifications
// of the shared hub, one observer per name, registered by the constructor.
// Observers run on the main thread; the destructor removes them by token.

#include "Agent/Executor/ToolChipLabels.h"
#include "Agent/Session/AgentSession.h"
#include "Platform/NotificationHub.h"

#include <QJsonObject>
#include <QTimer>

namespace {

constexpr int kBridgeSaveDelayMs = 1500;  // one save for a burst of outside edits
constexpr int kChipsPerBridgeGroup = 60;

std::optional<QString> stringPayload(const QVariant& payload) {
  if (payload.typeId() != QMetaType::QString) return std::nullopt;
  return payload.toString();
}

}  // namespace

void AgentSession::observeNotifications() {
  NotificationHub& hub = NotificationHub::shared();
  const auto observe = [&](const QString& name, NotificationHub::Observer observer) {
    observerTokens_.append(hub.addObserver(name, std::move(observer)));
  };
  observe(QStringLiteral("qor.agentProgress"), [this](const QVariant& p) {
    const auto label = stringPayload(p);
    if (!label || !isRunning_) return;
    setCurrentAction(*label);
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
      const AgentChatEntry& e = entries_[i];
      if (e.role != AgentChatEntry::Role::assistant || e.isNotice || e.isError) continue;
      AgentChatEntry changed = e;
      changed.toolChips.append(*label);
      replaceEntry(i, changed);
      bumpStreamTick();
      break;
    }
  });
  const std::pair<const char*, Audition> auditions[] = {
      {"qor.musicAudition", Audition::music},
      {"qor.voiceAudition", Audition::voice},
      {"qor.captionAudition", Audition::caption},
      {"qor.referenceSearch", Audition::referenceSearch},
      {"qor.enhanceAudition", Audition::enhance},
      {"qor.videoAudition", Audition::video},
  };
  for (const auto& [name, kind] : auditions) {
    const bool stampsWhenIdle =
        kind == Audition::caption || kind == Audition::enhance || kind == Audition::video;
    observe(QString::fromLatin1(name), [this, kind = kind, stampsWhenIdle](const QVariant& p) {
      const auto id = stringPayload(p);
      if (!id) return;
      setPending(kind, *id);
      if (stampsWhenIdle && !isRunning_) stampPendingAudition();
    });
  }
  observe(QStringLiteral("qor.submitPrompt"), [this](const QVariant& p) {
    const auto text = stringPayload(p);
    if (text && !text->isEmpty()) submit(*text);
  });
  observe(QStringLiteral("qor.agentWhisper"), [this](const QVariant& p) {
    const auto text = stringPayload(p);
    if (text && !text->isEmpty()) appendEntry(AgentChatEntry::assistant(*text, true));
  });
  observe(QStringLiteral("qor.bridgeEdit"), [this](const QVariant& p) {
    if (p.typeId() == QMetaType::QVariantMap) onBridgeEdit(p.toMap());
  });
  observe(QStringLiteral("qor.voiceLearned"), [this](const QVariant& p) {
    const QString status = stringPayload(p).value_or(QStringLiteral("learned"));
    QString text;
    if (status == u"learned")
      text = QStringLiteral(
          "qor learned your voice \u2014 fixes and narration can speak with it now. Revoke any "
          "time in Settings.");
    else if (status == u"improved")
      text = QStringLiteral("your voice just got better \u2014 qor added cleaner speech to it.");
    else
      text = QStringLiteral("couldn't learn your voice this time (") +
             QString(status).remove(QStringLiteral("failed: ")) + QStringLiteral(")");
    appendEntry(AgentChatEntry::assistant(text, true));
  });
}

void AgentSession::onBridgeEdit(const QVariantMap& edit) {
  const QVariant client = edit.value(QStringLiteral("client"));
  if (client.typeId() != QMetaType::QString || isRunning_) return;
  const QString label = ToolChipLabels::chipLabel(QJsonObject::fromVariantMap(edit));
  const QString header = QStringLiteral("Edited from ") + client.toString();
  if (!entries_.isEmpty() && entries_.last().role == AgentChatEntry::Role::assistant &&
      entries_.last().text == header && entries_.last().toolChips.size() < kChipsPerBridgeGroup) {
    AgentChatEntry last = entries_.last();
    last.toolChips.append(label);
    replaceEntry(entries_.size() - 1, last);
  } else {
    AgentChatEntry group = AgentChatEntry::assistant(header);
    group.toolChips = {label};
    appendEntry(group);
  }
  bumpStreamTick();
  if (!bridgePersistTimer_) {
    bridgePersistTimer_ = new QTimer(this);
    bridgePersistTimer_->setSingleShot(true);
    bridgePersistTimer_->setTimerType(Qt::PreciseTimer);
    connect(bridgePersistTimer_, &QTimer::timeout, this, &AgentSession::persistConversation);
  }
  bridgePersistTimer_->start(kBridgeSaveDelayMs);
}

void AgentSession::forgetNotifications() {
  NotificationHub& hub = NotificationHub::shared();
  for (const ObserverToken& token : observerTokens_) hub.removeObserver(token);
  observerTokens_.clear();
}
