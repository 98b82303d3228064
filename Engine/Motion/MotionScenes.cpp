#include "Engine/Motion/MotionScenes.h"

#include <algorithm>
#include <cmath>

namespace MotionScenes {

namespace {

constexpr double kSameTime = 0.000001;

bool isSceneGroup(const MotionLayer& layer) {
  return layer.kind == MotionLayer::Kind::group && layer.childDurationSec &&
         *layer.childDurationSec > 0;
}

// The control's targets that reach into the scene at `index`, with that
// first index taken off their path; nullopt when none is left.
std::optional<MotionControl> controlForScene(const MotionControl& control, int index) {
  MotionControl out = control;
  out.targets.clear();
  for (const MotionControl::Target& t : control.targets) {
    if (!t.path || t.path->size() < 2 || t.path->first() != index) continue;
    MotionControl::Target inner;
    inner.field = t.field;
    inner.path = t.path->mid(1);
    out.targets.append(inner);
  }
  if (out.targets.isEmpty()) return std::nullopt;
  return out;
}

}  // namespace

QList<MotionScene> scenes(const MotionSpec& spec) {
  QList<MotionScene> found;
  for (int i = 0; i < spec.layers.size(); ++i) {
    const MotionLayer& layer = spec.layers[i];
    if (!isSceneGroup(layer)) continue;
    MotionScene s;
    s.index = i;
    s.name = layer.name ? *layer.name : QStringLiteral("scene %1").arg(i + 1);
    s.start = std::max(layer.childTimeOffsetSec, 0.0);
    s.duration = std::min(std::max(spec.durationSeconds - s.start, 0.0), *layer.childDurationSec);
    found.append(s);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const MotionScene& a, const MotionScene& b) { return a.start < b.start; });
  return found;
}

std::optional<MotionScene> scene(const MotionSpec& spec, double t) {
  const QList<MotionScene> all = scenes(spec);
  for (auto it = all.crbegin(); it != all.crend(); ++it) {
    if (it->start <= t && t < it->start + it->duration) return *it;
  }
  for (const MotionScene& s : all) {
    if (std::abs(s.start - t) < kSameTime) return s;
  }
  return std::nullopt;
}

QList<SceneSpec> splitIntoScenes(const MotionSpec& spec) {
  QList<SceneSpec> out;
  for (const MotionScene& s : scenes(spec)) {
    const MotionLayer& group = spec.layers[s.index];
    MotionSpec part;
    part.durationSeconds = s.duration;
    part.background = spec.background;
    part.surface = spec.surface;
    part.persistent = spec.persistent;
    part.layers = group.children.value_or(QList<MotionLayer>{});
    part.camera = std::nullopt;
    for (const MotionControl& c : spec.controls) {
      if (auto kept = controlForScene(c, s.index)) part.controls.append(*kept);
    }
    out.append({s, part});
  }
  return out;
}

QList<MotionLayer> nonSceneLayers(const MotionSpec& spec) {
  QList<MotionLayer> out;
  for (const MotionLayer& layer : spec.layers) {
    if (!isSceneGroup(layer)) out.append(layer);
  }
  return out;
}

}  // namespace MotionScenes
