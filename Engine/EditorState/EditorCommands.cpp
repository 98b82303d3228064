#include "Engine/EditorState/EditorCommands.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/Edit/EditorOpsSequenceRange.h"
#include "Engine/Edit/TextCreate.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineSelectAll.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"

namespace EditorCommands {
namespace {

using C = EditorCommand;

bool hasContent(const ProjectState& s) {
  return !s.clips.isEmpty() || !s.motions.isEmpty() || !s.audio.isEmpty();
}

// Keeps the playhead where it is on screen when it is visible.
std::optional<qreal> playheadAnchor(const EditorCommandTargets& t) {
  const TimelineViewport& vp = t.ui.viewport();
  const qreal x = t.transport.currentTime() * t.ui.pixelsPerSecond() - vp.hScroll();
  if (x >= 0 && x <= vp.viewportSize.width()) return x;
  return std::nullopt;
}

// Pauses, then goes `frames` frames of the project's grid from the frame
// nearest the playhead as it stands after the pause (`seconds` more first,
// for the long steps). A step before 0 is the player's to clamp.
void step(const EditorCommandTargets& t, qint64 frames, double seconds = 0) {
  t.transport.pause();
  const FrameGrid grid = FrameGrid::of(t.store.state());
  t.transport.seek(grid.seconds(grid.nearestFrame(t.transport.currentTime() + seconds) + frames));
}

bool toggleMagnet(const EditorCommandTargets& t) {
  const bool on = !t.ui.magnetEnabled();
  t.ui.setMagnetEnabled(on);
  if (on) t.store.mutate([](ProjectState& s) { EditorOps::packPrimary(s, {.magnetic = true}); });
  return true;
}

bool addText(const EditorCommandTargets& t, double playhead) {
  const std::optional<MotionClip> made =
      TextCreate::titleClip(QStringLiteral("Title"), playhead, t.store.state());
  if (!made) {
    t.ui.setImportNotice(TextCreate::noFreeTrackMessage());
    return true;
  }
  const MotionClip& title = *made;
  t.store.mutate([&title](ProjectState& s) {
    s.motions.append(title);
    if (title.track >= s.videoTrackCount) s.videoTrackCount = title.track + 1;
  });
  t.ui.select({title.id}, title.id);
  t.ui.setIsInspectorDismissed(false);
  return true;
}

bool escape(const EditorCommandTargets& t) {
  if (t.ui.isPreviewExpanded()) {
    t.ui.setIsPreviewExpanded(false);
  } else if (t.ui.isLibraryOpen()) {
    t.ui.setIsLibraryOpen(false);
  } else if (t.agent.isRunning()) {
    t.agent.stop();
  } else {
    t.ui.deselectAll();
    t.ui.setTool(EditorUIState::Tool::select);
  }
  return true;
}

bool muteOrMarker(const EditorCommandTargets& t, double playhead) {
  const QSet<QUuid> selection = t.ui.selectedIDs();
  if (selection.isEmpty()) {
    EditorOps::addMarker(playhead, QString(), t.store);
    return true;
  }
  EditorOps::toggleMuteAsClips(selection, t.store);
  return true;
}

// The video clip under the playhead on the highest track, when unlocked.
std::optional<VideoClip> trimTarget(const ProjectState& s, double playhead) {
  std::optional<VideoClip> clip = DocumentQueries::topClip(s, playhead);
  if (!clip || DocumentQueries::isItemLocked(s, clip->id)) return std::nullopt;
  return clip;
}

bool rippleTrimHead(const EditorCommandTargets& t, double playhead) {
  const std::optional<VideoClip> clip = trimTarget(t.store.state(), playhead);
  if (!clip) return false;
  const QUuid id = clip->id;
  const double delta = playhead - clip->timelineStart;
  t.store.mutate([&](ProjectState& s) {
    EditorOps::applyRippleTrim(id, EditorOps::TrimEdge::leading, delta, std::nullopt, s);
  });
  return true;
}

bool rippleTrimTail(const EditorCommandTargets& t, double playhead) {
  const std::optional<VideoClip> clip = trimTarget(t.store.state(), playhead);
  if (!clip) return false;
  const QUuid id = clip->id;
  t.store.mutate([&](ProjectState& s) {
    const qsizetype index = s.clips.indexOfId(id);
    if (index < 0) return;
    const VideoClip& c = s.clips.at(index);
    const double end = c.timelineEnd();
    const double applied =
        EditorOps::applyTrim(id, EditorOps::TrimEdge::trailing, playhead - end, std::nullopt, s);
    EditorOps::ripple(end + 0.000001, applied, {}, s);
  });
  return true;
}

bool cut(const EditorCommandTargets& t) {
  const QSet<QUuid> selection = t.ui.selectedIDs();
  if (!t.ui.copyToClipboard(selection, t.store)) return false;
  EditorOps::deleteItems(selection, t.store, t.ui.packOptions());
  t.ui.deselectAll();
  return true;
}

bool paste(const EditorCommandTargets& t, double playhead, EditorOps::DropMode mode) {
  const TimelineClipboard clipboard = t.ui.clipboard();
  if (clipboard.isEmpty()) return false;
  const QList<QUuid> ids = EditorOps::pasteAll(clipboard.videos, clipboard.audio, clipboard.motions,
                                               playhead, mode, t.store, t.ui.packOptions());
  const std::optional<QUuid> primary = ids.isEmpty() ? std::nullopt : std::optional(ids.first());
  t.ui.select(QSet<QUuid>(ids.begin(), ids.end()), primary);
  return true;
}

bool nudge(const EditorCommandTargets& t, double bySeconds) {
  const QSet<QUuid> selection = t.ui.selectedIDs();
  if (selection.isEmpty()) return false;
  return EditorOps::nudge(selection, bySeconds, t.store, t.ui.packOptions());
}

// The primary item (of any kind), else the first selected video clip.
std::optional<QUuid> extendTarget(const EditorCommandTargets& t) {
  if (t.ui.primaryClipID()) return t.ui.primaryClipID();
  const ProjectState& s = t.store.state();
  for (const QUuid& id : t.ui.selectedIDs())
    if (s.clips.indexOfId(id) >= 0) return id;
  return std::nullopt;
}

bool extendEdit(const EditorCommandTargets& t, double playhead) {
  const std::optional<QUuid> target = extendTarget(t);
  if (!target) return false;
  return EditorOps::extendEdit(*target, playhead, std::nullopt, t.store, t.ui.packOptions());
}

// Markers are compared on the frame a seek to them lands on, so one between
// frames (a dragged marker, an older document) is not found again from the
// frame it landed on.
bool goToMarker(const EditorCommandTargets& t, double playhead, bool forward) {
  const FrameGrid grid = FrameGrid::of(t.store.state());
  std::optional<double> best;
  for (const Marker& m : t.store.state().markers) {
    const double at = grid.snap(m.time);
    if (forward && at > playhead + 0.01 && (!best || at < *best)) best = at;
    if (!forward && at < playhead - 0.01 && (!best || at > *best)) best = at;
  }
  if (!best) return false;
  t.transport.seek(*best);
  return true;
}

}  // namespace

bool run(EditorCommand command, const EditorCommandTargets& t) {
  const ProjectState& state = t.store.state();
  // Edits at the playhead land on the frame grid, also while the clock runs
  // between frames during playback.
  const double playhead = FrameGrid::of(state).snap(t.transport.currentTime());
  EditorUIState& ui = t.ui;

  switch (command) {
    case C::playPause:
      if (!hasContent(state)) return false;
      t.transport.togglePlayback();
      return true;
    case C::shuttleReverse:
    case C::shuttleForward:
      if (!hasContent(state)) return false;
      t.transport.shuttle(command == C::shuttleForward);
      return true;
    case C::shuttleStop:
      t.transport.pause();
      return true;
    case C::selectTool:
      ui.setTool(EditorUIState::Tool::select);
      return true;
    case C::razorTool:
      ui.setTool(EditorUIState::Tool::razor);
      return true;
    case C::toggleSnap:
      ui.setSnapEnabled(!ui.snapEnabled());
      return true;
    case C::toggleMagnet:
      return toggleMagnet(t);
    case C::addText:
      return addText(t, playhead);
    case C::toggleInspector:
      if (ui.selectedIDs().isEmpty()) return false;
      ui.setIsInspectorDismissed(!ui.isInspectorDismissed());
      return true;
    case C::toggleFullscreen:
      if (state.clips.isEmpty()) return false;
      ui.setIsPreviewExpanded(!ui.isPreviewExpanded());
      return true;
    case C::focusChat:
      ui.setIsChatCollapsed(false);
      ui.setIsPreviewExpanded(false);
      ui.setFocusChatToken(ui.focusChatToken() + 1);
      return true;
    case C::escape:
      return escape(t);
    case C::muteOrMarker:
      return muteOrMarker(t, playhead);
    case C::deleteLeaveGap:
    case C::rippleDelete: {
      const QSet<QUuid> selection = ui.selectedIDs();
      if (selection.isEmpty()) return false;
      if (command == C::deleteLeaveGap)
        EditorOps::deleteItems(selection, t.store, t.ui.packOptions());
      else
        EditorOps::rippleDeleteMeasured(selection, t.store, ui.packOptions());
      ui.deselectAll();
      return true;
    }
    case C::rippleTrimHead:
      return rippleTrimHead(t, playhead);
    case C::rippleTrimTail:
      return rippleTrimTail(t, playhead);
    case C::splitAtPlayhead:
      EditorOps::splitClip(playhead, t.store);
      return true;
    case C::splitAllTracks:
      EditorOps::splitAllTracks(playhead, t.store);
      return true;
    case C::markIn:
      EditorOps::setInPoint(playhead, t.store);
      return true;
    case C::markOut:
      EditorOps::setOutPoint(playhead, t.store);
      return true;
    case C::clearIn:
      EditorOps::setInPoint(std::nullopt, t.store);
      return true;
    case C::clearOut:
      EditorOps::setOutPoint(std::nullopt, t.store);
      return true;
    case C::clearInOut:
      EditorOps::setInPoint(std::nullopt, t.store);
      EditorOps::setOutPoint(std::nullopt, t.store);
      return true;
    case C::stepBack:
      step(t, -1);
      return true;
    case C::stepForward:
      step(t, 1);
      return true;
    case C::stepBackLong:
      step(t, 0, -1);
      return true;
    case C::stepForwardLong:
      step(t, 0, 1);
      return true;
    case C::prevEdit:
      t.transport.goToPreviousEdit(state);
      return true;
    case C::nextEdit:
      t.transport.goToNextEdit(state);
      return true;
    case C::goToStart:
      t.transport.seek(0);
      return true;
    case C::goToEnd:
      t.transport.seek(DocumentQueries::totalDuration(state));
      return true;
    case C::zoomIn:
      ui.zoom(kZoomStep, playheadAnchor(t));
      return true;
    case C::zoomOut:
      ui.zoom(1 / kZoomStep, playheadAnchor(t));
      return true;
    case C::zoomFit:
      ui.zoomToFit(DocumentQueries::totalDuration(state));
      return true;
    case C::laneHeightUp:
      ui.zoomVertical(kLaneStep);
      return true;
    case C::laneHeightDown:
      ui.zoomVertical(1 / kLaneStep);
      return true;
    case C::selectAll:
      return TimelineSelection::selectAll(t.store, ui);
    case C::copy:
      return ui.copyToClipboard(ui.selectedIDs(), t.store);
    case C::cut:
      return cut(t);
    case C::paste:
      return paste(t, playhead, EditorOps::DropMode::overwrite);
    case C::pasteInsert:
      return paste(t, playhead, EditorOps::DropMode::insert);
    case C::nudgeLeft:
      return nudge(t, -kFrame);
    case C::nudgeRight:
      return nudge(t, kFrame);
    case C::nudgeLeftBig:
      return nudge(t, -5 * kFrame);
    case C::nudgeRightBig:
      return nudge(t, 5 * kFrame);
    case C::extendEdit:
      return extendEdit(t, playhead);
    case C::prevMarker:
      return goToMarker(t, playhead, false);
    case C::nextMarker:
      return goToMarker(t, playhead, true);
  }
  return false;
}

}  // namespace EditorCommands
