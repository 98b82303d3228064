#include "UI/Inspector/TextTargets.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace TextTargets {

double canvasHeight(const ProjectState& state) {
  return state.ratio == CanvasRatio::vertical ? 1920 : 1080;
}

const MotionClip* find(const ProjectState& state, const QUuid& id) {
  const qsizetype i = state.motions.indexOfId(id);
  return i >= 0 ? &state.motions.at(i) : nullptr;
}

const MotionLayer* firstTextLayer(const MotionClip& clip) {
  for (const MotionLayer& l : clip.spec.layers)
    if (l.kind == MotionLayer::Kind::text) return &l;
  return nullptr;
}

bool anyPresent(const ProjectState& state, const QSet<QUuid>& ids) {
  return std::any_of(ids.cbegin(), ids.cend(),
                     [&state](const QUuid& id) { return state.motions.containsId(id); });
}

int apply(ProjectState& state, const QSet<QUuid>& ids, const LayerEdit& edit) {
  int found = 0;
  for (qsizetype i = 0; i < state.motions.size(); ++i) {
    // Read with at(): only the targets are copied for writing.
    if (!ids.contains(state.motions.at(i).id)) continue;
    ++found;
    QList<MotionLayer>& layers = state.motions[i].spec.layers;
    for (qsizetype j = 0; j < layers.size(); ++j)
      if (std::as_const(layers).at(j).kind == MotionLayer::Kind::text) edit(layers[j]);
  }
  return found;
}

double sizeRelFor(double px, double canvasHeight) {
  const double rel = px / canvasHeight;
  if (std::isnan(rel)) return kMinSizeRel;
  return std::clamp(rel, kMinSizeRel, kMaxSizeRel);
}

QString nameFor(const QString& text) {
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (graphemes.toNextBoundary() != -1)
    if (++count == kNameLength) return text.left(graphemes.position());
  return text;
}

bool sameText(const QString& a, const QString& b) {
  return a == b ||
         a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

}  // namespace TextTargets
