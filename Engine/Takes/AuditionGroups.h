#pragma once
// The audition-group engine the generated-take stores (music, voice and
// video) run on. A group is one provisional clip on the timeline and every
// take made for it; the engine holds the groups in memory keyed by id, the
// current take of each and whether the group is generating, kept or left an
// error, and applies the rules every kind shares:
//
// - select makes a take current and auditions it on the clip: an audition
//   edit, no undo step;
// - a further take starts only while none is generating, as the variant
//   after the highest so far; when it arrives the group is looked up again:
//   a discarded group drops it, a kept group takes it in while the kept clip
//   plays on, any other makes it current and auditions it; a failure leaves
//   its text in the group's error;
// - keep and reopen mark the clip permanent and provisional again, discard
//   forgets the group and then takes its clip back out: one undoable change
//   each, whatever the kind adds to it.
//
// The store of each kind is the policy: how a take is made (`Make`), how
// the current take is written into the document (applyCurrentTake), how its
// clip is marked (markClip), what keep and discard change besides, and what
// each verb counts. `Group` derives from TakeGroupState or carries the same
// fields (id, index, clipID, isGenerating, isKept, error); `Items` is its
// list of takes.
//
// Main thread only: every take resumes there and looks the store and the
// group up again.

#include "Engine/Takes/TakeStore.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>

template <typename Group, typename Take, QList<Take> Group::*Items>
class AuditionGroups : public TakeStore {
 public:
  // What making one take came to: the take, else the sentence to show.
  struct Made {
    std::optional<Take> take;
    QString failure;
  };
  // Makes one take of a group as it stood when the take was asked for. Runs
  // on by itself; it must not reach the store after its first wait.
  using Make = std::function<QCoro::Task<Made>(Group snapshot, int variant)>;
  using Change = std::function<void(ProjectState&)>;

  static inline const QString kGenerating =
      QStringLiteral("Group is still generating \u2014 wait, then act");

  // Every open group, keyed by id. Views and the MCP take tools read it;
  // only the verbs change it.
  QMap<QString, Group> groups;

  // Makes take `index` current and auditions it on the clip; ignored
  // outside the takes or at the current one. Works while kept or
  // generating.
  void select(const QString& id, int index) {
    const auto it = groups.find(id);
    if (it == groups.end() || index < 0 || index >= ((*it).*Items).size() || index == it->index)
      return;
    it->index = index;
    publish(id);
    applyCurrentTake(id);
    selected(index);
  }

  // Makes the clip permanent, with whatever keptAlso adds, in one undoable
  // change, then marks the group kept. Needs the project store.
  void keep(const QString& id) {
    const auto it = groups.constFind(id);
    if (it == groups.constEnd() || !it->clipID || !store || !readyToKeep(id) || !store) return;
    const auto ready = groups.constFind(id);  // getting ready may have changed it
    if (ready == groups.constEnd() || !ready->clipID) return;
    const QUuid clip = *ready->clipID;
    const Change also = keptAlso(*ready);
    store->mutate([&](ProjectState& s) {
      markClip(s, clip, false);
      if (also) also(s);
    });
    const auto now = groups.find(id);  // the store's observers ran
    if (now == groups.end()) return;
    now->isKept = true;
    const Group group = *now;
    publish(id);
    kept(group);
  }

  // Makes a kept group's clip provisional again (one undo step).
  void reopen(const QString& id) {
    const auto it = groups.find(id);
    if (it == groups.end() || !it->isKept || !store) return;
    it->isKept = false;
    const std::optional<QUuid> clip = it->clipID;
    publish(id);
    if (clip && store)  // the group's observers ran
      store->mutate([&](ProjectState& s) { markClip(s, *clip, true); });
  }

  // Forgets the group, then takes its placement back (one undo step); a
  // take still generating for it is dropped when it arrives.
  void discard(const QString& id) {
    const auto it = groups.constFind(id);
    if (it == groups.constEnd() || !store) return;
    const Group group = *it;
    groups.remove(id);
    if (const Change undo = unplace(group)) store->mutate(undo);
    announceRemoved(id);
    discarded(group);
  }

 protected:
  // Stores `group` and announces it.
  void publish(Group group) {
    const QString id = group.id;
    groups.insert(id, std::move(group));
    publish(id);
  }
  // Announces the group `id` (its take count brought up to date first).
  void publish(const QString& id) {
    if constexpr (std::is_base_of_v<TakeGroupState, Group>) {
      const auto it = groups.find(id);
      if (it != groups.end()) it->takes = int(((*it).*Items).size());
    }
    announceChanged(id);
  }

  // Starts one further take: `prepare` edits the group's next request (and
  // may refuse with its sentence), `make` makes the take from the group as
  // prepared. Nothing when it started, else why not.
  std::optional<QString> further(const QString& id,
                                 const std::function<std::optional<QString>(Group&)>& prepare,
                                 const Make& make) {
    const auto it = groups.constFind(id);
    if (it == groups.constEnd()) return missingText(id);
    if (it->isGenerating) return kGenerating;
    Group g = *it;
    if (prepare)
      if (std::optional<QString> refused = prepare(g)) return refused;
    int highest = 0;
    for (const Take& t : g.*Items) highest = std::max(highest, t.variant);
    const int variant = highest + 1;
    g.isGenerating = true;
    g.error.reset();
    publish(g);
    land(QPointer<AuditionGroups>(this), id, variant, make(std::move(g), variant));
    return std::nullopt;
  }

  // The kind's policy.
  // Writes the group's current take into its clip as an audition edit.
  virtual void applyCurrentTake(const QString& id) = 0;
  // Marks the group's clip provisional or permanent.
  virtual void markClip(ProjectState& state, const QUuid& clip, bool provisional) const = 0;
  // Gets the group ready to be kept; false: it cannot be.
  virtual bool readyToKeep(const QString& id) {
    (void)id;
    return true;
  }
  // What keep changes besides the clip's mark; none: nothing.
  virtual Change keptAlso(const Group& group) const {
    (void)group;
    return {};
  }
  // The change that takes a discarded group's placement back; none:
  // nothing to change.
  virtual Change unplace(const Group& group) const = 0;
  // The sentence for a group that is not open.
  virtual QString missingText(const QString& id) const = 0;
  // What the kind counts of each verb (nothing by default).
  virtual void selected(int index) { (void)index; }
  virtual void arrived(int variant) { (void)variant; }
  virtual void kept(const Group& group) { (void)group; }
  virtual void discarded(const Group& group) { (void)group; }

  bool clearGroups() override {
    if (groups.isEmpty()) return false;
    groups.clear();
    return true;
  }

 private:
  static QCoro::Task<> land(QPointer<AuditionGroups> self, QString id, int variant,
                            QCoro::Task<Made> making) {
    Made made = co_await std::move(making);
    if (self) self->arrive(id, variant, std::move(made));
  }

  // The late-take rule: the group as it is now gets the take.
  void arrive(const QString& id, int variant, Made made) {
    const auto it = groups.find(id);
    if (it == groups.end()) return;
    it->isGenerating = false;
    if (!made.take) {
      it->error = made.failure;
      publish(id);
      return;
    }
    ((*it).*Items).append(*made.take);
    const bool audition = !it->isKept;
    if (audition) it->index = int(((*it).*Items).size()) - 1;
    publish(id);
    if (audition) applyCurrentTake(id);
    arrived(variant);
  }
};
