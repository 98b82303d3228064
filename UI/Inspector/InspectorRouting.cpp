#include "UI/Inspector/InspectorRouting.h"

#include <algorithm>

namespace InspectorRouting {

bool isTextClip(const MotionClip& clip) {
  const QList<MotionLayer>& layers = clip.spec.layers;
  return !layers.isEmpty() && std::all_of(layers.begin(), layers.end(), [](const MotionLayer& l) {
    return l.kind == MotionLayer::Kind::text;
  });
}

QList<MotionClip> selectedTextClips(const QSet<QUuid>& selected, const ProjectState& state) {
  QList<MotionClip> out;
  for (const MotionClip& m : state.motions)
    if (selected.contains(m.id) && isTextClip(m)) out.append(m);
  return out;
}

std::optional<VideoClip> linkedPairVideoClip(const QSet<QUuid>& selected,
                                             const ProjectState& state) {
  if (selected.size() != 2) return std::nullopt;
  std::optional<VideoClip> video;
  std::optional<AudioClip> audio;
  int videos = 0, sounds = 0;
  for (const VideoClip& c : state.clips)
    if (selected.contains(c.id) && ++videos == 1) video = c;
  for (const AudioClip& a : state.audio)
    if (selected.contains(a.id) && ++sounds == 1) audio = a;
  if (videos != 1 || sounds != 1 || !video->linkID || audio->linkID != video->linkID)
    return std::nullopt;
  return video;
}

namespace {

// A stable name for a set of ids, independent of the set's iteration order.
QString setIdentity(const QSet<QUuid>& ids) {
  QStringList names;
  for (const QUuid& id : ids) names.append(id.toString(QUuid::WithoutBraces));
  names.sort();
  return names.join(QLatin1Char(','));
}

}  // namespace

Route route(const QSet<QUuid>& selected, const std::optional<QUuid>& primary,
            const ProjectState& state) {
  Route r;
  const QList<MotionClip> texts = selectedTextClips(selected, state);
  if (texts.size() >= 2) {
    QSet<QUuid> ids;
    for (const MotionClip& m : texts) ids.insert(m.id);
    if (std::all_of(selected.begin(), selected.end(),
                    [&](const QUuid& id) { return ids.contains(id); })) {
      r.kind = Kind::text;
      r.motion = texts.first();
      r.targetIDs = ids;
      r.identity = QStringLiteral("set:") + setIdentity(selected);
      return r;
    }
  }
  if (auto pair = linkedPairVideoClip(selected, state)) {
    r.kind = Kind::video;
    r.video = std::move(pair);
    return r;
  }
  if (selected.size() >= 2) {
    r.kind = Kind::multi;
    return r;
  }
  if (!primary) return r;
  for (const VideoClip& c : state.clips)
    if (c.id == *primary) {
      r.kind = Kind::video;
      r.video = c;
      return r;
    }
  for (const MotionClip& m : state.motions)
    if (m.id == *primary) {
      r.motion = m;
      if (isTextClip(m)) {
        r.kind = Kind::text;
        r.targetIDs = {m.id};
        r.identity = QStringLiteral("clip:") + m.id.toString(QUuid::WithoutBraces);
      } else {
        r.kind = Kind::motion;
      }
      return r;
    }
  for (const AudioClip& a : state.audio)
    if (a.id == *primary) {
      r.kind = Kind::audio;
      r.audio = a;
      return r;
    }
  return r;
}

}  // namespace InspectorRouting
