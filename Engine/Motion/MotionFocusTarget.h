#pragma once
// What the user pointed at inside one motion clip: a layer (or a scene, whose
// index is then the path's only element) and, inside a web layer, one marked
// element. Handed to the agent with a request; the editor drops it when its
// clip leaves the selection.

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct MotionFocusTarget {
  QUuid motionID;  // the motion clip pointed into
  // Layer index path: index in the motion document's top-level `layers`, then in that
  // layer's children, and so on.
  QList<int> path;
  std::optional<QString> element;  // label of a marked web element; none for a whole layer

  bool operator==(const MotionFocusTarget&) const = default;
};
