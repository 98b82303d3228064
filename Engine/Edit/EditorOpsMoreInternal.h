#pragma once
// Steps shared by the edits of EditorOpsMore.h. Not for callers outside
// Engine/Edit.

#include "Engine/Edit/EditorOpsMore.h"

namespace EditorOps {

// Whether any id names a video, audio or motion clip of the document.
bool namesAnyItem(const QSet<QUuid>& ids, const ProjectState& state);

}  // namespace EditorOps
