// The edits that add text clips: "add_text" and the caption tool.

#include "Agent/Executor/Tools/Support/StoreEdits.h"

#include "Agent/Executor/Tools/Support/EditToolSupport.h"
#include "Engine/Project/ProjectStore.h"

namespace StoreEdits {

bool addText(const EditTools::Edit& edit, ProjectStore& store, const MotionClip& clip) {
  return addCaptions(edit, store, {clip}, clip.track);
}

bool addCaptions(const EditTools::Edit& edit, ProjectStore& store, const QList<MotionClip>& clips,
                 qint64 track) {
  return edit.commit(store, [&](ProjectState& s) {
    if (s.videoTrackCount <= track) s.videoTrackCount = track + 1;
    for (const MotionClip& clip : clips) s.motions.append(clip);
  });
}

}  // namespace StoreEdits
