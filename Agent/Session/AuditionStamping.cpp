// Attaching announced audition groups to chat entries.

#include "Agent/Session/AgentSession.h"

#include <QTimer>

namespace {

struct Kind {
  AgentSession::Audition audition;
  std::optional<QString> AgentChatEntry::*field;
  const char* fallback;
};

// In the order they are processed.
const Kind kKinds[] = {
    {AgentSession::Audition::music, &AgentChatEntry::takeGroupID,
     "Here's a bed under the cut. Have a listen."},
    {AgentSession::Audition::voice, &AgentChatEntry::voiceGroupID,
     "Have a listen and tell me what you think."},
    {AgentSession::Audition::video, &AgentChatEntry::videoGroupID,
     "Here's the bridge in the cut. Have a look."},
    {AgentSession::Audition::caption, &AgentChatEntry::captionGroupID,
     "Captions are down. Try the other looks."},
    {AgentSession::Audition::enhance, &AgentChatEntry::enhanceGroupID,
     "Voice cleaned up. A/B it and pick a strength."},
    {AgentSession::Audition::referenceSearch, &AgentChatEntry::referenceSearchID,
     "Found a few references. Pick the closest."},
};

bool holdsAnyGroup(const AgentChatEntry& e) {
  for (const Kind& kind : kKinds)
    if (e.*kind.field) return true;
  return false;
}

}  // namespace

void AgentSession::stampPendingAudition() {
  for (const Kind& kind : kKinds) {
    const std::optional<QString> id = pending(kind.audition);
    if (!id) continue;
    setPending(kind.audition, std::nullopt);
    if (kind.audition == Audition::caption &&
        std::any_of(entries_.begin(), entries_.end(),
                    [&](const AgentChatEntry& e) { return e.captionGroupID == id; }))
      continue;
    qsizetype target = -1;
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
      const AgentChatEntry& e = entries_[i];
      if (e.role == AgentChatEntry::Role::assistant && !e.isNotice && !e.isError &&
          !e.text.isEmpty()) {
        target = i;
        break;
      }
    }
    if (target >= 0) {
      AgentChatEntry e = entries_[target];
      e.*kind.field = id;
      replaceEntry(target, e);
    } else {
      AgentChatEntry e = AgentChatEntry::assistant(QString::fromUtf8(kind.fallback));
      e.*kind.field = id;
      appendEntry(e);
    }
  }
  if (std::none_of(entries_.begin(), entries_.end(), holdsAnyGroup)) return;
  bumpStreamTick();
  QTimer::singleShot(kDrainDelayMs, this, [this] { bumpStreamTick(); });
}
