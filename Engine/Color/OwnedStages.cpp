#include "Engine/Color/OwnedStages.h"

#include <algorithm>

namespace OwnedStages {

QUuid ownedStageID(const QUuid& clip, const QString& tag) {
  const QString text = clip.toString(QUuid::WithoutBraces).toUpper();
  const QUuid derived(QStringLiteral("C0107") + tag + text.mid(8));
  if (tag.size() != 3 || derived.isNull()) return clip;
  const bool hex = std::all_of(tag.begin(), tag.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c.toUpper() >= u'A' && c.toUpper() <= u'F');
  });
  return hex ? derived : clip;
}

QUuid matchedCurveID(const QUuid& clip) { return ownedStageID(clip, kCurveTag); }

std::optional<QString> tagOf(ClipEffect::Kind kind) {
  switch (kind) {
    case ClipEffect::Kind::curves:
      return kCurveTag;
    case ClipEffect::Kind::hueShift:
      return kHueTag;
    case ClipEffect::Kind::grain:
      return kGrainTag;
    case ClipEffect::Kind::glow:
    case ClipEffect::Kind::halation:
      return kBloomTag;
    case ClipEffect::Kind::vignette:
      return kVignetteTag;
    default:
      return std::nullopt;
  }
}

void upsertOwnedStage(ProjectState& state, ClipEffect stage, const QUuid& id, const QUuid& clip) {
  stage.id = id;
  for (qsizetype i = 0; i < state.clips.size(); ++i) {
    if (state.clips.at(i).id != clip) continue;
    QList<ClipEffect>& chain = state.clips[i].effects;
    const auto same =
        std::find_if(chain.begin(), chain.end(), [&](const ClipEffect& e) { return e.id == id; });
    if (same != chain.end()) {
      *same = stage;
      return;
    }
    if (stage.kind == ClipEffect::Kind::curves || stage.kind == ClipEffect::Kind::hueShift) {
      const auto primary = std::find_if(chain.begin(), chain.end(), [](const ClipEffect& e) {
        return e.kind == ClipEffect::Kind::grade && !e.mask;
      });
      chain.insert(primary == chain.end() ? 0 : (primary - chain.begin()) + 1, stage);
    } else {
      chain.append(stage);
    }
    return;
  }
}

}  // namespace OwnedStages
