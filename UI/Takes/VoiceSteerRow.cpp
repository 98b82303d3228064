#include "UI/Takes/VoiceSteerRow.h"

#include "Engine/Project/ProjectStore.h"
#include "UI/Common/ActionPill.h"

#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace {

std::optional<VoiceTakes::Refinement> preset(const QString& label) {
  for (const VoiceTakes::Refinement& r : VoiceTakes::refinements())
    if (r.label == label) return r;
  return std::nullopt;
}

}  // namespace

VoiceSteerRow::VoiceSteerRow(QString groupID, VoiceTakes& takes, ProjectStore& store,
                             QWidget* parent)
    : QWidget(parent), groupID_(std::move(groupID)), takes_(takes), store_(store) {
  voices = [] { return Voices{VoiceRegistry::shared().entries(), QorVoices::stock()}; };
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&takes_, &TakeStore::groupChanged, this, [this](const QString& id) {
    if (id == groupID_) refresh();
  });
  connect(&takes_, &TakeStore::groupsChanged, this, &VoiceSteerRow::refresh);
  connect(&store_, &ProjectStore::revisionChanged, this, &VoiceSteerRow::refresh);
  connect(&VoiceRegistry::shared(), &VoiceRegistry::changed, this, &VoiceSteerRow::refresh);
  refresh();
}

QList<VoiceSteerRow::Candidate> VoiceSteerRow::candidates(const QList<VoiceProfile>& profiles,
                                                          const QList<GlobalVoice>& learned,
                                                          const QList<QorVoices::Stock>& stock) {
  QList<Candidate> out;
  for (const VoiceProfile& p : profiles)
    out.append({p.voiceId, QStringLiteral("your voice (") + p.name + QStringLiteral(")")});
  for (const GlobalVoice& v : learned) {
    const bool listed = std::any_of(out.cbegin(), out.cend(),
                                    [&](const Candidate& c) { return c.voiceId == v.voiceId; });
    if (!listed) out.append({v.voiceId, v.name.toLower()});
  }
  for (const QorVoices::Stock& v : stock) out.append({v.voiceId, v.name});
  return out;
}

std::optional<VoiceSteerRow::Candidate> VoiceSteerRow::offered(const QList<Candidate>& candidates,
                                                               const QString& voiceId) {
  if (candidates.size() < 2) return std::nullopt;
  qsizetype at = -1;
  for (qsizetype i = 0; i < candidates.size() && at < 0; ++i)
    if (candidates.at(i).voiceId == voiceId) at = i;
  return candidates.at((at + 1) % candidates.size());
}

QList<AgentSuggestion> VoiceSteerRow::pills(const VoiceTakes::Group& group,
                                            const QList<Candidate>& candidates, VoiceTakes& takes) {
  const QString id = group.id;
  QPointer<VoiceTakes> store(&takes);
  QList<AgentSuggestion> out;
  out.append({QStringLiteral("voice:another:") + id, QStringLiteral("Hear another take"),
              QStringLiteral("arrow.clockwise"), QString(), [store, id] {
                if (store) (void)store->generateAnother(id);
              }});
  if (const std::optional<Candidate> next = offered(candidates, group.voiceId))
    out.append({QStringLiteral("voice:switch:") + id, QStringLiteral("Try ") + next->name,
                QStringLiteral("person.wave.2"), QString(), [store, id, next = *next] {
                  if (store) (void)store->switchVoice(id, next.voiceId, next.name);
                }});
  if (const std::optional<VoiceTakes::Refinement> warmer = preset(QStringLiteral("Warmer")))
    out.append({QStringLiteral("voice:warmer:") + id, QStringLiteral("Warmer read"),
                QStringLiteral("thermometer.sun"), QString(), [store, id, move = *warmer] {
                  if (store) (void)store->refine(id, move);
                }});
  if (const std::optional<VoiceTakes::Refinement> slower = preset(QStringLiteral("Slower")))
    out.append({QStringLiteral("voice:slower:") + id, QStringLiteral("Slower"),
                QStringLiteral("tortoise"), QString(), [store, id, move = *slower] {
                  if (store) (void)store->refine(id, move);
                }});
  return out;
}

void VoiceSteerRow::refresh() {
  QList<AgentSuggestion> wanted;
  const auto found = takes_.groups.constFind(groupID_);
  if (found != takes_.groups.cend() && !found->isKept) {
    const Voices v = voices ? voices() : Voices{};
    wanted = pills(*found, candidates(store_.state().voiceProfiles, v.learned, v.stock), takes_);
  }
  // The actions follow from the ids and labels, which equality compares.
  if (row_ && wanted == shown_) return;
  if (!row_ && wanted.isEmpty() && shown_.isEmpty()) {
    setVisible(false);
    return;
  }
  if (row_) {
    // A pill's own tap may have led here: the old row goes once it returns.
    row_->hide();
    row_->deleteLater();
    row_ = nullptr;
  }
  shown_ = wanted;
  if (!wanted.isEmpty()) {
    row_ = new ActionPillRow(
        wanted, false,
        [](const AgentSuggestion& s) {
          if (s.action) s.action();
        },
        this);
    row_->setGeometry(0, 0, width(), row_->heightForWidth(width()));
    row_->show();
  }
  setVisible(!wanted.isEmpty());
  updateGeometry();
  emit heightChanged();
}

int VoiceSteerRow::heightForWidth(int width) const {
  return row_ ? row_->heightForWidth(width) : 0;
}

QSize VoiceSteerRow::sizeHint() const { return row_ ? row_->sizeHint() : QSize(0, 0); }

void VoiceSteerRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (row_) row_->setGeometry(0, 0, width(), row_->heightForWidth(width()));
}
