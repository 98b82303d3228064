#include "Engine/EditorState/TimelineSelectAll.h"

#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Project/ProjectStore.h"

namespace TimelineSelection {

bool selectAll(const ProjectStore& store, EditorUIState& ui) {
  const ProjectState& state = store.state();
  QSet<QUuid> ids;
  ids.reserve(state.clips.size() + state.audio.size() + state.motions.size());
  for (const VideoClip& c : state.clips) ids.insert(c.id);
  for (const AudioClip& c : state.audio) ids.insert(c.id);
  for (const MotionClip& c : state.motions) ids.insert(c.id);
  if (ids.isEmpty()) return false;
  const QUuid primary = ui.primaryClipID() ? *ui.primaryClipID() : *ids.constBegin();
  ui.select(ids, primary);
  return true;
}

}  // namespace TimelineSelection
