#include "Engine/EditorState/EditorUIState.h"

#include "Engine/Edit/EditorOps.h"
#include "Engine/Shortcuts/KeyBindingsStore.h"
#include "Platform/UserDefaults.h"

const QString EditorUIState::kLibraryOpenKey = QStringLiteral("qor.library.open");

namespace {

// The maps modelled on editors with a magnetic main track start with it on.
bool magnetFor(ShortcutPreset preset) {
  return preset == ShortcutPreset::finalCut || preset == ShortcutPreset::capcut;
}

}  // namespace

EditorUIState::EditorUIState(QObject* parent)
    : EditorUIState(UserDefaults::standard(), KeyBindingsStore::shared().preset(), parent) {}

EditorUIState::EditorUIState(UserDefaults& defaults, ShortcutPreset preset, QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      isLibraryOpen_(defaults.boolValue(kLibraryOpenKey, false)),
      magnetEnabled_(magnetFor(preset)),
      razorHover_(new RazorHover(this)),
      snapIndicator_(new SnapIndicator(this)),
      viewport_(new TimelineViewport(this)),
      dragGhost_(new DragGhost(this)),
      marquee_(new MarqueeState(this)),
      autoscroller_(new EdgeAutoscroller(this)),
      dragReadout_(new DragReadout(this)) {}

template <typename T>
void EditorUIState::assign(T& field, const T& value, void (EditorUIState::*changed)()) {
  if (field == value) return;
  field = value;
  emit(this->*changed)();
}

void EditorUIState::setSelectedIDs(const QSet<QUuid>& ids) {
  assign(selectedIDs_, ids, &EditorUIState::selectedIDsChanged);
}
void EditorUIState::setPrimaryClipID(const std::optional<QUuid>& id) {
  assign(primaryClipID_, id, &EditorUIState::primaryClipIDChanged);
}
void EditorUIState::setMotionFocus(const std::optional<MotionFocusTarget>& focus) {
  assign(motionFocus_, focus, &EditorUIState::motionFocusChanged);
}
void EditorUIState::setClipboard(const TimelineClipboard& clipboard) {
  assign(clipboard_, clipboard, &EditorUIState::clipboardChanged);
}
void EditorUIState::setPixelsPerSecond(qreal pps) {
  assign(pixelsPerSecond_, pps, &EditorUIState::pixelsPerSecondChanged);
}
void EditorUIState::setTrackScale(qreal scale) {
  assign(trackScale_, scale, &EditorUIState::trackScaleChanged);
}
void EditorUIState::setTimelinePanelHeight(qreal height) {
  assign(timelinePanelHeight_, height, &EditorUIState::timelinePanelHeightChanged);
}
void EditorUIState::setTool(Tool tool) { assign(tool_, tool, &EditorUIState::toolChanged); }
void EditorUIState::setSnapEnabled(bool on) {
  assign(snapEnabled_, on, &EditorUIState::snapEnabledChanged);
}
void EditorUIState::setMagnetEnabled(bool on) {
  assign(magnetEnabled_, on, &EditorUIState::magnetEnabledChanged);
}
EditorOps::PackOptions EditorUIState::packOptions() const { return {.magnetic = magnetEnabled_}; }
void EditorUIState::setDragSpawnVideo(bool on) {
  assign(dragSpawnVideo_, on, &EditorUIState::dragSpawnVideoChanged);
}
void EditorUIState::setDragSpawnAudio(bool on) {
  assign(dragSpawnAudio_, on, &EditorUIState::dragSpawnAudioChanged);
}
void EditorUIState::setIsShowingProjects(bool on) {
  assign(isShowingProjects_, on, &EditorUIState::isShowingProjectsChanged);
}
void EditorUIState::setHasEnteredEditor(bool on) {
  assign(hasEnteredEditor_, on, &EditorUIState::hasEnteredEditorChanged);
  if (on) setIsShowingProjects(false);
}
void EditorUIState::setImportNotice(const std::optional<QString>& notice) {
  assign(importNotice_, notice, &EditorUIState::importNoticeChanged);
}
void EditorUIState::setIsInspectorDismissed(bool on) {
  assign(isInspectorDismissed_, on, &EditorUIState::isInspectorDismissedChanged);
}
void EditorUIState::setChatWidth(qreal width) {
  assign(chatWidth_, width, &EditorUIState::chatWidthChanged);
}
void EditorUIState::setIsChatCollapsed(bool on) {
  assign(isChatCollapsed_, on, &EditorUIState::isChatCollapsedChanged);
}
void EditorUIState::setIsLibraryOpen(bool on) {
  defaults_.setBool(kLibraryOpenKey, on);
  assign(isLibraryOpen_, on, &EditorUIState::isLibraryOpenChanged);
}
void EditorUIState::setLibraryFocusToken(int token) {
  assign(libraryFocusToken_, token, &EditorUIState::libraryFocusTokenChanged);
}
void EditorUIState::setIsTypingInChat(bool on) {
  assign(isTypingInChat_, on, &EditorUIState::isTypingInChatChanged);
}
void EditorUIState::setIsShowingSettings(bool on) {
  assign(isShowingSettings_, on, &EditorUIState::isShowingSettingsChanged);
}
void EditorUIState::setIsOnboardingActive(bool on) {
  assign(isOnboardingActive_, on, &EditorUIState::isOnboardingActiveChanged);
}
void EditorUIState::setIsPreviewExpanded(bool on) {
  assign(isPreviewExpanded_, on, &EditorUIState::isPreviewExpandedChanged);
}
void EditorUIState::setIsResizingTimeline(bool on) {
  assign(isResizingTimeline_, on, &EditorUIState::isResizingTimelineChanged);
}
void EditorUIState::setFocusChatToken(int token) {
  assign(focusChatToken_, token, &EditorUIState::focusChatTokenChanged);
}
