// Attaching announced audition groups to chat entries.

#include "Agent/Session/AgentSession.h"

#include <QTimer>

namespace {

// One kind of group: held by `field` (one group a reply) or by `list`
// (every group of a reply, in order).
struct Kind {
  AgentSession::Audition audition;
  std::optional<QString> AgentChatEntry::*field;
  QStringList AgentChatEntry::*list;
  const char* fallback;
};

// In the order they are processed.
const Kind kKinds[] = {
    {AgentSession::Audition::music, &AgentChatEntry::takeGroupID, nullptr,
     "Here's a bed under the cut. Have a listen."},
    {AgentSession::Audition::voice, nullptr, &AgentChatEntry::voiceGroupIDs,
     "Have a listen and tell me what you think."},
    {AgentSession::Audition::video, &AgentChatEntry::videoGroupID, nullptr,
     "Here's the bridge in the cut. Have a look."},
    {AgentSession::Audition::caption, &AgentChatEntry::captionGroupID, nullptr,
     "Captions are down. Try the other looks."},
    {AgentSession::Audition::enhance, &AgentChatEntry::enhanceGroupID, nullptr,
     "Voice cleaned up. A/B it and pick a strength."},
    {AgentSession::Audition::referenceSearch, &AgentChatEntry::referenceSearchID, nullptr,
     "Found a few references. Pick the closest."},
};

bool holdsAnyGroup(const AgentChatEntry& e) {
  for (const Kind& kind : kKinds)
    if (kind.field ? bool(e.*kind.field) : !(e.*kind.list).isEmpty()) return true;
  return false;
}

// Gives `e` the groups `ids` of `kind`: a list gains those it lacks, in
// order; a single field takes the last.
void attach(AgentChatEntry& e, const Kind& kind, const QStringList& ids) {
  if (kind.field) {
    e.*kind.field = ids.last();
    return;
  }
  for (const QString& id : ids)
    if (!(e.*kind.list).contains(id)) (e.*kind.list).append(id);
}

}  // namespace

void AgentSession::stampPendingAudition() {
  for (const Kind& kind : kKinds) {
    const QStringList ids = pendingAll(kind.audition);
    if (ids.isEmpty()) continue;
    setPending(kind.audition, std::nullopt);
    const QString id = ids.last();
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
      attach(e, kind, ids);
      replaceEntry(target, e);
    } else {
      AgentChatEntry e = AgentChatEntry::assistant(QString::fromUtf8(kind.fallback));
      attach(e, kind, ids);
      appendEntry(e);
    }
  }
  if (std::none_of(entries_.begin(), entries_.end(), holdsAnyGroup)) return;
  bumpStreamTick();
  QTimer::singleShot(kDrainDelayMs, this, [this] { bumpStreamTick(); });
}
