#pragma once
// Finding and walking layers in a motion document's tree by index path: the
// first index into the spec's `layers`, each further one into the `children`
// of the layer reached ([1, 0] is the first child of the second top-level
// layer). A path that leaves the tree resolves to nothing; it is never an
// error. Reads are pure; `mutateLayer` edits the value it is given.

#include "Engine/Model/MotionSpec.h"

#include <QList>

#include <functional>
#include <optional>

namespace MotionAddressing {

struct AddressedLayer {
  QList<int> path;
  MotionLayer layer;
  bool operator==(const AddressedLayer&) const = default;
};

// The layer followed by all its descendants, depth first, parents first.
QList<MotionLayer> allLayers(const MotionLayer& layer);

// The descendant at `path` relative to `layer`; an empty path is the layer
// itself.
std::optional<MotionLayer> layer(const MotionLayer& layer, const QList<int>& path);

// The layer at `path` in the document; nullopt for an empty path or any
// index that is negative or not below the count at its level.
std::optional<MotionLayer> layer(const MotionSpec& spec, const QList<int>& path);

// Every layer of the document with its full path, in document order
// (parents before their children).
QList<AddressedLayer> addressedLayers(const MotionSpec& spec);

// Runs `edit` on the layer at `path` in place; parents on the path keep
// their edited children. A path that leaves the tree changes nothing and
// `edit` is not run. Returns whether it ran.
bool mutateLayer(MotionSpec& spec, const QList<int>& path,
                 const std::function<void(MotionLayer&)>& edit);

}  // namespace MotionAddressing
