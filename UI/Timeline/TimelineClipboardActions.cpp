#include "UI/Timeline/TimelineClipboardActions.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"

namespace TimelineClipboardActions {

bool selectAll(const ProjectStore& store, EditorUIState& ui) {
  const ProjectState& state = store.state();
  QSet<QUuid> ids;
  for (const VideoClip& c : state.clips) ids.insert(c.id);
  for (const AudioClip& c : state.audio) ids.insert(c.id);
  for (const MotionClip& c : state.motions) ids.insert(c.id);
  if (ids.isEmpty()) return false;
  ui.select(ids, std::nullopt);
  return true;
}

}  // namespace TimelineClipboardActions
