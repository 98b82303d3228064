// Selection, motion focus and the timeline clipboard of the editor state.

#include "Engine/EditorState/EditorUIState.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Project/ProjectStore.h"

void EditorUIState::setSelectedClipID(const std::optional<QUuid>& id) {
  if (id)
    select({*id}, id);
  else
    deselectAll();
}

void EditorUIState::deselectAll() {
  setSelectedIDs({});
  setPrimaryClipID(std::nullopt);
  setMotionFocus(std::nullopt);
}

void EditorUIState::select(const QSet<QUuid>& ids, const std::optional<QUuid>& primary) {
  const bool newSet = selectedIDs_ != ids;
  setSelectedIDs(ids);
  if (motionFocus_ && !ids.contains(motionFocus_->motionID)) setMotionFocus(std::nullopt);
  setPrimaryClipID(primary);
  // Selecting something new brings a closed inspector back; re-selecting
  // the same items does not.
  if (newSet && !ids.isEmpty()) setIsInspectorDismissed(false);
}

void EditorUIState::toggle(const QSet<QUuid>& ids, const QUuid& primary) {
  if (selectedIDs_.contains(primary)) {
    const QSet<QUuid> remaining = selectedIDs_ - ids;
    std::optional<QUuid> nextPrimary;
    if (!remaining.isEmpty()) nextPrimary = *remaining.cbegin();
    select(remaining, nextPrimary);
  } else {
    select(selectedIDs_ | ids, primary);
  }
}

void EditorUIState::keepOnlyItemsOf(const ProjectState& state) {
  auto holds = [&state](const QUuid& id) {
    return state.clips.containsId(id) || state.audio.containsId(id) || state.motions.containsId(id);
  };
  QSet<QUuid> kept;
  for (const QUuid& id : selectedIDs_)
    if (holds(id)) kept.insert(id);
  std::optional<QUuid> primary = primaryClipID_;
  if (primary && !holds(*primary)) {
    primary.reset();
    for (const VideoClip& c : state.clips)
      if (!primary && kept.contains(c.id)) primary = c.id;
    for (const AudioClip& a : state.audio)
      if (!primary && kept.contains(a.id)) primary = a.id;
    for (const MotionClip& m : state.motions)
      if (!primary && kept.contains(m.id)) primary = m.id;
  }
  setSelectedIDs(kept);
  setPrimaryClipID(primary);
  if (motionFocus_ && !holds(motionFocus_->motionID)) setMotionFocus(std::nullopt);
}

void EditorUIState::followDocument(const ProjectStore& store) {
  connect(&store, &ProjectStore::revisionChanged, this,
          [this, &store] { keepOnlyItemsOf(store.state()); });
  keepOnlyItemsOf(store.state());
}

bool EditorUIState::copyToClipboard(const QSet<QUuid>& ids, const ProjectStore& store) {
  const ProjectState& state = store.state();
  QSet<QUuid> expanded = ids;
  for (const QUuid& id : ids) expanded |= EditorOps::linkedIDs(id, state);

  TimelineClipboard copy;
  for (const VideoClip& c : state.clips)
    if (expanded.contains(c.id)) copy.videos.append(c);
  for (const AudioClip& a : state.audio)
    if (expanded.contains(a.id)) copy.audio.append(a);
  for (const MotionClip& m : state.motions)
    if (expanded.contains(m.id)) copy.motions.append(m);
  if (copy.isEmpty()) return false;
  setClipboard(copy);
  return true;
}
