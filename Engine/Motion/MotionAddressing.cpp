#include "Engine/Motion/MotionAddressing.h"

namespace MotionAddressing {

namespace {

void collect(const MotionLayer& layer, QList<MotionLayer>& out) {
  out.append(layer);
  if (!layer.children) return;
  for (const MotionLayer& child : *layer.children) collect(child, out);
}

void collectAddressed(const MotionLayer& layer, const QList<int>& path,
                      QList<AddressedLayer>& out) {
  out.append({path, layer});
  if (!layer.children) return;
  for (int i = 0; i < layer.children->size(); ++i)
    collectAddressed(layer.children->at(i), path + QList<int>{i}, out);
}

const MotionLayer* find(const QList<MotionLayer>& layers, const QList<int>& path, int depth) {
  const int i = path[depth];
  if (i < 0 || i >= layers.size()) return nullptr;
  const MotionLayer& here = layers[i];
  if (depth + 1 == path.size()) return &here;
  if (!here.children) return nullptr;
  return find(*here.children, path, depth + 1);
}

// Checks the whole path before the first write, so a path that leaves the
// tree does not even detach the document's shared lists.
MotionLayer* findMutable(QList<MotionLayer>& layers, const QList<int>& path, int depth) {
  const int i = path[depth];
  MotionLayer& here = layers[i];
  if (depth + 1 == path.size()) return &here;
  return findMutable(*here.children, path, depth + 1);
}

}  // namespace

QList<MotionLayer> allLayers(const MotionLayer& layer) {
  QList<MotionLayer> out;
  collect(layer, out);
  return out;
}

std::optional<MotionLayer> layer(const MotionLayer& root, const QList<int>& path) {
  if (path.isEmpty()) return root;
  if (!root.children) return std::nullopt;
  const MotionLayer* found = find(*root.children, path, 0);
  if (!found) return std::nullopt;
  return *found;
}

std::optional<MotionLayer> layer(const MotionSpec& spec, const QList<int>& path) {
  if (path.isEmpty()) return std::nullopt;
  const MotionLayer* found = find(spec.layers, path, 0);
  if (!found) return std::nullopt;
  return *found;
}

QList<AddressedLayer> addressedLayers(const MotionSpec& spec) {
  QList<AddressedLayer> out;
  for (int i = 0; i < spec.layers.size(); ++i) collectAddressed(spec.layers[i], {i}, out);
  return out;
}

bool mutateLayer(MotionSpec& spec, const QList<int>& path,
                 const std::function<void(MotionLayer&)>& edit) {
  if (path.isEmpty() || !find(spec.layers, path, 0)) return false;
  edit(*findMutable(spec.layers, path, 0));
  return true;
}

}  // namespace MotionAddressing
