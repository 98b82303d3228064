#include "UI/Timeline/ClipContextMenus.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Edit/EditorOpsMore.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/Library/MediaAvailability.h"
#include "Engine/Model/FrameGrid.h"
#include "Engine/Model/TimeTolerance.h"
#include "Engine/Motion/MotionScenes.h"
#include "Engine/Project/DocumentQueries.h"
#include "Engine/Project/ProjectStore.h"
#include "UI/Canvas/MissingMediaFinder.h"
#include "UI/Timeline/TimelinePlayhead.h"

#include <QApplication>
#include <QMenu>

#include <cmath>

namespace ClipContextMenus {

namespace {

QAction* add(QMenu& menu, const QString& title, std::function<void()> action) {
  QAction* a = menu.addAction(title);
  QObject::connect(a, &QAction::triggered, a, std::move(action));
  return a;
}

void addLabels(QMenu& menu, const QSet<QUuid>& ids, ProjectStore& store) {
  QMenu* labels = menu.addMenu(QStringLiteral("Label"));
  for (ClipLabel label : allClipLabels())
    add(*labels, clipLabelTitle(label),
        [ids, label, &store] { EditorOps::setLabel(ids, label, store); });
}

void addFind(QMenu& menu, bool offline, const Services& s) {
  if (!offline) return;
  add(menu, QStringLiteral("Find this file…"), [find = s.findMissing] {
    if (find) {
      find();
      return;
    }
    // The finder starts near the places where the offline files were.
    MediaAvailability& tracker = MediaAvailability::shared();
    MissingMediaFinder::find(tracker.places(), tracker, QApplication::activeWindow());
  });
  menu.addSeparator();
}

void addCopy(QMenu& menu, const QSet<QUuid>& ids, const Services& s) {
  add(menu, QStringLiteral("Copy"),
      [ids, &ui = s.ui, &store = s.store] { ui.copyToClipboard(ids, store); });
}

void addCut(QMenu& menu, const QSet<QUuid>& ids, const Services& s) {
  add(menu, QStringLiteral("Cut"), [ids, &ui = s.ui, &store = s.store] {
    if (!ui.copyToClipboard(ids, store)) return;
    EditorOps::deleteItems(ids, store, ui.packOptions());
    ui.deselectAll();
  });
}

void addRippleDelete(QMenu& menu, const QSet<QUuid>& ids, const Services& s) {
  add(menu, QStringLiteral("Ripple delete"), [ids, &ui = s.ui, &store = s.store] {
    EditorOps::rippleDeleteMeasured(ids, store, ui.packOptions());
    ui.deselectAll();
  });
}

void addDelete(QMenu& menu, const QSet<QUuid>& ids, const Services& s) {
  add(menu, QStringLiteral("Delete"), [ids, &ui = s.ui, &store = s.store] {
    EditorOps::deleteItems(ids, store, ui.packOptions());
    ui.deselectAll();
  });
}

void addMute(QMenu& menu, const QUuid& id, bool muted, ProjectStore& store) {
  add(menu, muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
      [id, &store] { EditorOps::toggleMute(id, store); });
}

}  // namespace

QSet<QUuid> targetSet(const QUuid& clicked, const EditorUIState& ui) {
  const QSet<QUuid>& selection = ui.selectedIDs();
  return selection.contains(clicked) ? selection : QSet<QUuid>{clicked};
}

std::optional<QUuid> linkableAudioID(const ProjectState& state, const QSet<QUuid>& selection) {
  std::optional<QUuid> found;
  for (const AudioClip& a : state.audio) {
    if (!selection.contains(a.id) || a.linkID) continue;
    if (found) return std::nullopt;
    found = a.id;
  }
  return found;
}

std::optional<QUuid> linkableVideoID(const ProjectState& state, const QSet<QUuid>& selection) {
  std::optional<QUuid> found;
  for (const VideoClip& c : state.clips) {
    if (!selection.contains(c.id) || c.linkID) continue;
    if (found) return std::nullopt;
    found = c.id;
  }
  return found;
}

bool hasNextClip(const ProjectState& state, const VideoClip& clip) {
  const double end = clip.timelineEnd();
  for (const VideoClip& other : DocumentQueries::clipsOnTrack(state, clip.track))
    if (other.id != clip.id && TimeTolerance::meetAtCut(other.timelineStart, end)) return true;
  return false;
}

std::unique_ptr<QMenu> videoMenu(const QUuid& id, bool offline, const Services& s) {
  const ProjectState& state = s.store.state();
  const qsizetype i = state.clips.indexOfId(id);
  if (i < 0) return nullptr;
  const VideoClip clip = state.clips[i];
  const QSet<QUuid> ids = targetSet(id, s.ui);
  auto menu = std::make_unique<QMenu>();
  addFind(*menu, offline, s);
  add(*menu, QStringLiteral("Cut at playhead"), [&store = s.store, &playhead = s.playhead] {
    EditorOps::splitClip(FrameGrid::of(store.state()).snap(playhead.currentTime()), store);
  });
  add(*menu, QStringLiteral("Dissolve into next"), [id, &store = s.store] {
    EditorOps::addTransition(id, kDissolveLength, store);
  })->setEnabled(hasNextClip(state, clip));
  addCopy(*menu, ids, s);
  addCut(*menu, ids, s);
  add(*menu, QStringLiteral("Paste at playhead"),
      [&ui = s.ui, &store = s.store, &playhead = s.playhead] {
        const TimelineClipboard c = ui.clipboard();
        const QList<QUuid> pasted = EditorOps::pasteAll(
            c.videos, c.audio, c.motions, FrameGrid::of(store.state()).snap(playhead.currentTime()),
            EditorOps::DropMode::overwrite, store, ui.packOptions());
        ui.select(QSet<QUuid>(pasted.cbegin(), pasted.cend()),
                  pasted.isEmpty() ? std::nullopt : std::optional<QUuid>(pasted.first()));
      })
      ->setEnabled(!s.ui.clipboard().isEmpty());
  addLabels(*menu, ids, s.store);
  addMute(*menu, id, clip.isMuted, s.store);
  if (!clip.linkID) {
    add(*menu, QStringLiteral("Separate audio"), [id, &store = s.store] {
      EditorOps::separateAudio(id, store);
    })->setEnabled(!clip.isMuted);
    if (const auto partner = linkableAudioID(state, s.ui.selectedIDs()))
      add(*menu, QStringLiteral("Link to selected audio"),
          [id, audio = *partner, &store = s.store] { EditorOps::link(id, audio, store); });
  } else {
    add(*menu, QStringLiteral("Unlink audio"),
        [id, &store = s.store] { EditorOps::unlink(id, store); });
  }
  menu->addSeparator();
  add(*menu, QStringLiteral("Close gap before"),
      [at = clip.timelineStart - 0.001, track = int(clip.track), &store = s.store] {
        EditorOps::closeGap(at, track, store);
      });
  addRippleDelete(*menu, ids, s);
  menu->addSeparator();
  const int target = clip.track == 0 ? 1 : 0;
  add(*menu, clip.track == 0 ? QStringLiteral("Move to V2") : QStringLiteral("Move to V1"),
      [id, target, &ui = s.ui, &store = s.store] {
        const qsizetype j = store.state().clips.indexOfId(id);
        if (j < 0) return;
        EditorOps::moveClip(id, store.state().clips[j].timelineStart, target, store,
                            ui.packOptions());
      });
  menu->addSeparator();
  addDelete(*menu, ids, s);
  return menu;
}

std::unique_ptr<QMenu> motionMenu(const QUuid& id, const Services& s) {
  const ProjectState& state = s.store.state();
  const qsizetype i = state.motions.indexOfId(id);
  if (i < 0) return nullptr;
  const QSet<QUuid> ids = targetSet(id, s.ui);
  auto menu = std::make_unique<QMenu>();
  const qsizetype sceneCount = MotionScenes::scenes(state.motions[i].spec).size();
  if (sceneCount >= 2) {
    add(*menu, QStringLiteral("Split into %1 scenes").arg(sceneCount),
        [id, &ui = s.ui, &store = s.store] {
          EditorOps::splitMotionIntoScenes(id, store);
          ui.deselectAll();
        });
    menu->addSeparator();
  }
  addLabels(*menu, ids, s.store);
  addCopy(*menu, ids, s);
  addCut(*menu, ids, s);
  addRippleDelete(*menu, {id}, s);  // this clip alone, not the target set
  addDelete(*menu, ids, s);
  return menu;
}

std::unique_ptr<QMenu> audioMenu(const QUuid& id, bool offline, const Services& s) {
  const ProjectState& state = s.store.state();
  const qsizetype i = state.audio.indexOfId(id);
  if (i < 0) return nullptr;
  const AudioClip sound = state.audio[i];
  const QSet<QUuid> ids = targetSet(id, s.ui);
  auto menu = std::make_unique<QMenu>();
  addFind(*menu, offline, s);
  addCopy(*menu, ids, s);
  addCut(*menu, ids, s);
  addLabels(*menu, ids, s.store);
  addMute(*menu, id, sound.isMuted, s.store);
  if (!sound.linkID) {
    if (const auto partner = linkableVideoID(state, s.ui.selectedIDs()))
      add(*menu, QStringLiteral("Link to selected video"),
          [id, video = *partner, &store = s.store] { EditorOps::link(video, id, store); });
  } else {
    add(*menu, QStringLiteral("Unlink from video"),
        [id, &store = s.store] { EditorOps::unlink(id, store); });
  }
  addRippleDelete(*menu, ids, s);
  addDelete(*menu, ids, s);
  return menu;
}

}  // namespace ClipContextMenus
