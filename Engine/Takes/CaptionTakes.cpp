#include "Engine/Takes/CaptionTakes.h"

#include "Platform/Telemetry/QorAnalytics.h"

namespace {

QSet<QUuid> idSet(const QList<QUuid>& ids) { return QSet<QUuid>(ids.cbegin(), ids.cend()); }

// Whether the clips `ids` have the same layers in `a` and in `b`, which
// hold the same clips in the same order; false when none is there.
bool sameCaptions(const ProjectState& a, const ProjectState& b, const QSet<QUuid>& ids) {
  if (a.motions.size() != b.motions.size()) return false;
  bool any = false;
  for (qsizetype i = 0; i < a.motions.size(); ++i) {
    const MotionClip& m = a.motions.at(i);
    if (!ids.contains(m.id)) continue;
    if (b.motions.at(i).id != m.id || !(b.motions.at(i).spec.layers == m.spec.layers)) return false;
    any = true;
  }
  return any;
}

}  // namespace

CaptionTakes::CaptionTakes()
    : now([] { return QDateTime::currentDateTimeUtc(); }),
      loadFonts([](const TextStyles::Style& style) { TextStyles::ensureFonts(style); }) {}

QString CaptionTakes::adopt(const QString& groupID, const QList<QUuid>& motionIDs,
                            const QString& styleID) {
  const QDateTime at = now();
  const std::optional<QUuid> documentID =
      store ? std::optional<QUuid>(store->state().documentID) : std::nullopt;
  if (lastAdopted && lastAdopted->at.msecsTo(at) < qint64(kJoinSeconds * 1000) &&
      (!documentID || lastAdopted->documentID == *documentID)) {
    const auto recent = groups.find(lastAdopted->id);
    if (recent != groups.end() && !recent->isKept) {
      const QString id = recent->id;
      remember(id, motionIDs);
      recent->motionIDs.append(motionIDs);
      lastAdopted->at = at;
      const QString look = recent->styleID;
      if (look != styleID && store) {
        if (const std::optional<TextStyles::Style> style = TextStyles::style(look)) {
          const QSet<QUuid> fresh = idSet(motionIDs);
          store->auditionUpdate([&](ProjectState& s) { restyle(s, fresh, *style); });
        }
      }
      announceChanged(id);
      return id;
    }
  }
  groups.insert(groupID, Group{groupID, motionIDs, styleID, false});
  madeLayers_.remove(groupID);
  madeStyle_.insert(groupID, styleID);
  undoneKeep_.remove(groupID);
  remember(groupID, motionIDs);
  lastAdopted = Adoption{groupID, at, documentID.value_or(QUuid())};
  for (const TextStyles::Style& style : TextStyles::styles(kRole)) loadFonts(style);
  announceChanged(groupID);
  return groupID;
}

int CaptionTakes::liveCount(const QString& id, const ProjectState& state) const {
  const auto g = groups.constFind(id);
  if (g == groups.cend()) return 0;
  const QSet<QUuid> ids = idSet(g->motionIDs);
  int n = 0;
  for (const MotionClip& m : state.motions) n += ids.contains(m.id) ? 1 : 0;
  return n;
}

void CaptionTakes::select(const QString& id, const QString& styleID) {
  const auto g = groups.find(id);
  if (g == groups.end() || g->styleID == styleID) return;
  const std::optional<TextStyles::Style> style = TextStyles::style(styleID);
  if (!style) return;
  g->styleID = styleID;
  undoneKeep_.remove(id);
  const QSet<QUuid> ids = idSet(g->motionIDs);
  loadFonts(*style);
  if (store) {
    store->auditionUpdate([&](ProjectState& s) { restyle(s, ids, *style); });
    QorAnalytics::capture(QStringLiteral("caption_style_selected"), {{"style", styleID}});
  }
  announceChanged(id);
}

void CaptionTakes::keep(const QString& id) {
  const auto g = groups.find(id);
  if (g == groups.end() || !store) return;
  const std::optional<TextStyles::Style> style = TextStyles::style(g->styleID);
  if (!style) return;
  // The step's undo goes back to the look the captions had before the
  // group, not to the audition on screen (which would make undo a no-op).
  const ProjectState base = lookBefore(id, store->state());
  const QSet<QUuid> ids = idSet(g->motionIDs);
  store->auditionUpdate([&](ProjectState& s) { restyle(s, ids, *style); });
  store->commitLive(base);
  g->isKept = true;
  undoneKeep_.remove(id);
  QorAnalytics::capture(QStringLiteral("caption_style_kept"), {{"style", g->styleID}});
  announceChanged(id);
}

void CaptionTakes::reopen(const QString& id) {
  const auto g = groups.find(id);
  if (g == groups.end() || !g->isKept) return;
  g->isKept = false;
  undoneKeep_.remove(id);
  announceChanged(id);
}

void CaptionTakes::discard(const QString& id) {
  const auto g = groups.constFind(id);
  if (g == groups.cend() || !store) return;
  const QSet<QUuid> ids = idSet(g->motionIDs);
  const qsizetype count = g->motionIDs.size();
  store->mutate([&](ProjectState& s) {
    s.motions.removeIf([&](const MotionClip& m) { return ids.contains(m.id); });
  });
  groups.remove(id);
  madeLayers_.remove(id);
  madeStyle_.remove(id);
  undoneKeep_.remove(id);
  QorAnalytics::capture(QStringLiteral("caption_takes_discarded"), {{"count", count}});
  announceRemoved(id);
}

void CaptionTakes::restyle(ProjectState& state, const QSet<QUuid>& ids,
                           const TextStyles::Style& look) {
  if (ids.isEmpty()) return;
  const double canvasHeight = canvasRatioRenderSize(state.ratio).height();
  state.motions.rewriteIf([&](const MotionClip& m) { return ids.contains(m.id); },
                          [&](MotionClip& m) {
                            for (MotionLayer& old : m.spec.layers) {
                              if (old.kind != MotionLayer::Kind::text) continue;
                              MotionLayer fresh;
                              fresh.text = old.text;
                              fresh.x = old.x;
                              fresh.words = old.words;
                              TextStyles::apply(look, fresh, canvasHeight);
                              old = std::move(fresh);
                            }
                          });
}

bool CaptionTakes::clearGroups() {
  const bool had = !groups.isEmpty();
  groups.clear();
  madeLayers_.clear();
  madeStyle_.clear();
  undoneKeep_.clear();
  lastAdopted.reset();
  return had;
}

void CaptionTakes::remember(const QString& groupID, const QList<QUuid>& motionIDs) {
  if (!store) return;
  const ProjectState& s = store->state();
  QHash<QUuid, QList<MotionLayer>>& made = madeLayers_[groupID];
  for (const QUuid& clip : motionIDs) {
    const qsizetype i = s.motions.indexOfId(clip);
    if (i >= 0 && !made.contains(clip)) made.insert(clip, s.motions.at(i).spec.layers);
  }
}

ProjectState CaptionTakes::lookBefore(const QString& groupID, const ProjectState& state) const {
  ProjectState base = state;
  const QHash<QUuid, QList<MotionLayer>> made = madeLayers_.value(groupID);
  if (made.isEmpty()) return base;
  base.motions.rewriteIf(
      [&](const MotionClip& m) { return made.contains(m.id); },
      [&](MotionClip& m) {
        const QList<MotionLayer>& was = made[m.id];
        for (qsizetype i = 0; i < m.spec.layers.size() && i < was.size(); ++i) {
          MotionLayer& now = m.spec.layers[i];
          if (now.kind != MotionLayer::Kind::text || was.at(i).kind != MotionLayer::Kind::text)
            continue;
          // The look as made, with the words as they stand.
          MotionLayer back = was.at(i);
          back.text = now.text;
          back.x = now.x;
          back.words = now.words;
          now = std::move(back);
        }
      });
  return base;
}

void CaptionTakes::followRevision() {
  if (!store) return;
  const ProjectState& now = store->state();
  QStringList changed;
  for (Group& g : groups) {
    const auto undone = undoneKeep_.constFind(g.id);
    if (!g.isKept && undone == undoneKeep_.cend()) continue;
    const QSet<QUuid> ids = idSet(g.motionIDs);
    // A look shows when restyling the captions in it changes nothing.
    const auto shows = [&](const QString& styleID) {
      const std::optional<TextStyles::Style> look = TextStyles::style(styleID);
      if (!look) return false;
      ProjectState styled = now;
      restyle(styled, ids, *look);
      return sameCaptions(styled, now, ids);
    };
    if (g.isKept) {
      // Keep's undo step: the captions are back in the look as made.
      const QString made = madeStyle_.value(g.id);
      if (made.isEmpty() || made == g.styleID || shows(g.styleID) ||
          !sameCaptions(lookBefore(g.id, now), now, ids))
        continue;
      undoneKeep_.insert(g.id, g.styleID);
      g.styleID = made;
      g.isKept = false;
      changed.append(g.id);
    } else if (shows(*undone)) {
      // Its redo: the kept look is back.
      g.styleID = *undone;
      g.isKept = true;
      undoneKeep_.remove(g.id);
      changed.append(g.id);
    }
  }
  for (const QString& id : changed) announceChanged(id);
}
