#pragma once
// The context menus of the clip blocks (video, motion, audio), built from
// the clicked clip and the document at the moment of the click; each entry
// runs one edit operation (one undo step) and some then clear or set the
// selection. The menus hold no state.
//
// Target set: Copy, Cut, the labels, Delete and (video and audio) Ripple
// delete act on the whole selection when it holds the clicked clip, and on
// the clicked clip alone otherwise.
//
// "Find this file…" (offline clips only) opens the missing-media finder
// near the places where the offline files were; the relink it makes is one
// undo step.
//
// Main thread only.

#include "Engine/Model/ProjectState.h"

#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class EditorUIState;
class ProjectStore;
class QMenu;
class TimelinePlayhead;

namespace ClipContextMenus {

inline constexpr double kDissolveLength = 0.5;

QSet<QUuid> targetSet(const QUuid& clicked, const EditorUIState& ui);
// The only selected audio (video) clip without a link; none when there are
// none or several.
std::optional<QUuid> linkableAudioID(const ProjectState& state, const QSet<QUuid>& selection);
std::optional<QUuid> linkableVideoID(const ProjectState& state, const QSet<QUuid>& selection);
// Some clip of the clip's track starts less than 0.02 s from its end.
bool hasNextClip(const ProjectState& state, const VideoClip& clip);

struct Services {
  ProjectStore& store;
  EditorUIState& ui;
  TimelinePlayhead& playhead;
  // "Find this file…"; unset: the finder over the shared tracker.
  std::function<void()> findMissing = {};
};

std::unique_ptr<QMenu> videoMenu(const QUuid& id, bool offline, const Services& s);
std::unique_ptr<QMenu> motionMenu(const QUuid& id, const Services& s);
std::unique_ptr<QMenu> audioMenu(const QUuid& id, bool offline, const Services& s);

}  // namespace ClipContextMenus
