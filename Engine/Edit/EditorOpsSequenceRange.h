#pragma once
// The sequence in and out points of the document. Each call is one
// `ProjectStore::mutate` (one undo step). Times are timeline seconds and are
// not clamped to the programme or to 0; nullopt clears the point.

#include <optional>

class ProjectStore;

namespace EditorOps {

// Sets `inPoint`; a new in point at or after the out point clears the out point.
void setInPoint(std::optional<double> seconds, ProjectStore& store);
// Sets `outPoint`; a new out point at or before the in point clears the in point.
void setOutPoint(std::optional<double> seconds, ProjectStore& store);

}  // namespace EditorOps
