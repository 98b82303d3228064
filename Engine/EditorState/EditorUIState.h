#pragma once
// The editor's shared interface state: selection and motion focus, panel
// flags and sizes, horizontal zoom and lane height, the timeline tool, the
// snapping and magnetic modes, the timeline clipboard, and the small
// observable objects the timeline views draw from (scroll state, razor
// hover, snap flash, drag ghost, rubber band, edge autoscroll, drag readout)
// plus the process-wide cursor stack. It holds no document data except the
// copies in the clipboard.
//
// One instance lives for the whole run; the application shell creates it
// and hands it to every view. Main thread only. Every published property has
// a change signal that fires only when the value actually changes; the
// selection operations write only what differs.
//
// `magnetEnabled` starts from the shortcut preset (on for `finalCut` and
// `capcut`). It is the one source of the magnet setting: the views and
// commands hand `packOptions()` to the edits that pack track 0, and the
// agent's executor reads it for its tools. `isLibraryOpen` is kept in the
// user default "qor.library.open".

#include "Engine/EditorState/CursorCoordinator.h"
#include "Engine/EditorState/DragFeedback.h"
#include "Engine/EditorState/EdgeAutoscroller.h"
#include "Engine/EditorState/TimeIndicators.h"
#include "Engine/EditorState/TimelineClipboard.h"
#include "Engine/EditorState/TimelineViewport.h"
#include "Engine/Motion/MotionFocusTarget.h"
#include "Engine/Shortcuts/ShortcutPreset.h"

#include <QObject>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

namespace EditorOps {
struct PackOptions;
}
class ProjectStore;
struct ProjectState;
class UserDefaults;

class EditorUIState : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isShowingProjects READ isShowingProjects WRITE setIsShowingProjects NOTIFY
                 isShowingProjectsChanged)
  Q_PROPERTY(bool hasEnteredEditor READ hasEnteredEditor WRITE setHasEnteredEditor NOTIFY
                 hasEnteredEditorChanged)
  Q_PROPERTY(std::optional<QString> importNotice READ importNotice WRITE setImportNotice NOTIFY
                 importNoticeChanged)
  Q_PROPERTY(
      QSet<QUuid> selectedIDs READ selectedIDs WRITE setSelectedIDs NOTIFY selectedIDsChanged)
  Q_PROPERTY(std::optional<QUuid> primaryClipID READ primaryClipID WRITE setPrimaryClipID NOTIFY
                 primaryClipIDChanged)
  Q_PROPERTY(std::optional<MotionFocusTarget> motionFocus READ motionFocus WRITE setMotionFocus
                 NOTIFY motionFocusChanged)
  Q_PROPERTY(bool isInspectorDismissed READ isInspectorDismissed WRITE setIsInspectorDismissed
                 NOTIFY isInspectorDismissedChanged)
  Q_PROPERTY(qreal chatWidth READ chatWidth WRITE setChatWidth NOTIFY chatWidthChanged)
  Q_PROPERTY(bool isChatCollapsed READ isChatCollapsed WRITE setIsChatCollapsed NOTIFY
                 isChatCollapsedChanged)
  Q_PROPERTY(
      bool isLibraryOpen READ isLibraryOpen WRITE setIsLibraryOpen NOTIFY isLibraryOpenChanged)
  Q_PROPERTY(int libraryFocusToken READ libraryFocusToken WRITE setLibraryFocusToken NOTIFY
                 libraryFocusTokenChanged)
  Q_PROPERTY(
      bool isTypingInChat READ isTypingInChat WRITE setIsTypingInChat NOTIFY isTypingInChatChanged)
  Q_PROPERTY(bool isShowingSettings READ isShowingSettings WRITE setIsShowingSettings NOTIFY
                 isShowingSettingsChanged)
  Q_PROPERTY(bool isOnboardingActive READ isOnboardingActive WRITE setIsOnboardingActive NOTIFY
                 isOnboardingActiveChanged)
  Q_PROPERTY(bool isPreviewExpanded READ isPreviewExpanded WRITE setIsPreviewExpanded NOTIFY
                 isPreviewExpandedChanged)
  Q_PROPERTY(bool isResizingTimeline READ isResizingTimeline WRITE setIsResizingTimeline NOTIFY
                 isResizingTimelineChanged)
  Q_PROPERTY(qreal pixelsPerSecond READ pixelsPerSecond WRITE setPixelsPerSecond NOTIFY
                 pixelsPerSecondChanged)
  Q_PROPERTY(qreal trackScale READ trackScale WRITE setTrackScale NOTIFY trackScaleChanged)
  Q_PROPERTY(TimelineClipboard clipboard READ clipboard WRITE setClipboard NOTIFY clipboardChanged)
  Q_PROPERTY(bool snapEnabled READ snapEnabled WRITE setSnapEnabled NOTIFY snapEnabledChanged)
  Q_PROPERTY(
      bool magnetEnabled READ magnetEnabled WRITE setMagnetEnabled NOTIFY magnetEnabledChanged)
  Q_PROPERTY(Tool tool READ tool WRITE setTool NOTIFY toolChanged)
  Q_PROPERTY(
      bool dragSpawnVideo READ dragSpawnVideo WRITE setDragSpawnVideo NOTIFY dragSpawnVideoChanged)
  Q_PROPERTY(
      bool dragSpawnAudio READ dragSpawnAudio WRITE setDragSpawnAudio NOTIFY dragSpawnAudioChanged)
  Q_PROPERTY(
      int focusChatToken READ focusChatToken WRITE setFocusChatToken NOTIFY focusChatTokenChanged)
  Q_PROPERTY(qreal timelinePanelHeight READ timelinePanelHeight WRITE setTimelinePanelHeight NOTIFY
                 timelinePanelHeightChanged)

 public:
  enum class Tool { select, razor };
  Q_ENUM(Tool)

  static const QString kLibraryOpenKey;  // "qor.library.open"
  static constexpr qreal kMinPixelsPerSecond = 3;
  static constexpr qreal kMaxPixelsPerSecond = 160;
  static constexpr qreal kMinTrackScale = 0.6;
  static constexpr qreal kMaxTrackScale = 3;
  static constexpr qreal kMinPanelHeight = 110;
  static constexpr qreal kMaxPanelHeight = 620;
  static constexpr qreal kPanelChrome = 76;  // ruler and toolbar above the lanes

  // Over the standard user defaults and the shared shortcut preset.
  explicit EditorUIState(QObject* parent = nullptr);
  // Over `defaults` and a given preset (tests, and callers that know both).
  EditorUIState(UserDefaults& defaults, ShortcutPreset preset, QObject* parent = nullptr);

  // ---- Selection -----------------------------------------------------------
  // Ids of the selected timeline items (video, audio and motion clips).
  const QSet<QUuid>& selectedIDs() const { return selectedIDs_; }
  void setSelectedIDs(const QSet<QUuid>& ids);
  // The selected item the inspector and single-item commands act on.
  const std::optional<QUuid>& primaryClipID() const { return primaryClipID_; }
  void setPrimaryClipID(const std::optional<QUuid>& id);
  // Selects just `id` as primary; none deselects everything.
  void setSelectedClipID(const std::optional<QUuid>& id);
  void deselectAll();
  // Makes `ids` the selection with `primary`; drops a motion focus whose clip
  // is not selected; a new non-empty selection brings a closed inspector back.
  void select(const QSet<QUuid>& ids, const std::optional<QUuid>& primary);
  // Removes `ids` when `primary` is selected (another remaining item becomes
  // primary), else adds them with `primary` as primary.
  void toggle(const QSet<QUuid>& ids, const QUuid& primary);
  // Drops from the selection, its primary item and the motion focus every
  // item `state` does not hold; a primary that went makes another remaining
  // item primary (the first in document order). The inspector's dismissal
  // is left as it is.
  void keepOnlyItemsOf(const ProjectState& state);
  // From now on keeps the selection to the items of `store`'s document after
  // every recorded change, undo, redo and load (revisionChanged); the live
  // steps of a gesture (setState) leave it alone. Call once.
  void followDocument(const ProjectStore& store);
  // Focus on one layer or element inside a selected motion clip.
  const std::optional<MotionFocusTarget>& motionFocus() const { return motionFocus_; }
  void setMotionFocus(const std::optional<MotionFocusTarget>& focus);
  // The last click on a linked clip selected it without its link partners.
  bool linkIsolated = false;

  // ---- Clipboard -----------------------------------------------------------
  const TimelineClipboard& clipboard() const { return clipboard_; }
  void setClipboard(const TimelineClipboard& clipboard);
  // Copies the items named by `ids` and their link partners from the store's
  // document (document order per kind). False, with the clipboard kept,
  // when nothing is found.
  bool copyToClipboard(const QSet<QUuid>& ids, const ProjectStore& store);

  // ---- Zoom and panel sizes ------------------------------------------------
  // Points per second, kept within 3...160 by the operations below.
  qreal pixelsPerSecond() const { return pixelsPerSecond_; }
  void setPixelsPerSecond(qreal pps);
  // Lane height factor, kept within 0.6...3 by the operations below.
  qreal trackScale() const { return trackScale_; }
  void setTrackScale(qreal scale);
  qreal timelinePanelHeight() const { return timelinePanelHeight_; }
  void setTimelinePanelHeight(qreal height);

  // Multiplies the zoom, keeping the time under the anchor in place (the
  // anchor defaults to the pointer over the lanes, else the viewport's
  // centre), then clamps the scroll. An unchanged zoom touches nothing.
  void zoom(qreal factor, std::optional<qreal> anchorX = std::nullopt);
  // Pinch: `magnification` is relative to the zoom at the gesture's start.
  void zoomGesture(qreal magnification, std::optional<qreal> anchorX = std::nullopt);
  // Fits `duration` seconds into the viewport width less 24 points, scrolled
  // to the start; nothing for a duration <= 0 or a viewport <= 40 wide.
  void zoomToFit(double duration);
  void zoomVertical(qreal factor);
  // Sizes the lanes and panel for a newly loaded document, once per load.
  void fitTimeline(int videoTracks, int audioTracks, qint64 loadCount);
  // Grows (never shrinks) the panel to show every lane, unless the user sized it.
  void growTimelineIfNeeded(int videoTracks, int audioTracks);

  // `pixelsPerSecond` at the start of the current pinch; none between pinches.
  std::optional<qreal> zoomGestureBase;
  // Height of the column holding preview and timeline; 0 until measured.
  qreal canvasColumnHeight = 0;
  // The load count the panel was last fitted for.
  qint64 fittedLoadCount = -1;
  // The user sized the panel by hand; cleared when a document is loaded.
  bool userSizedPanel = false;

  // ---- Tools and modes -----------------------------------------------------
  Tool tool() const { return tool_; }
  void setTool(Tool tool);
  bool snapEnabled() const { return snapEnabled_; }
  void setSnapEnabled(bool on);
  bool magnetEnabled() const { return magnetEnabled_; }
  void setMagnetEnabled(bool on);
  // The magnet setting as the edits take it.
  EditorOps::PackOptions packOptions() const;
  bool dragSpawnVideo() const { return dragSpawnVideo_; }
  void setDragSpawnVideo(bool on);
  bool dragSpawnAudio() const { return dragSpawnAudio_; }
  void setDragSpawnAudio(bool on);

  // ---- Panels --------------------------------------------------------------
  bool isShowingProjects() const { return isShowingProjects_; }
  void setIsShowingProjects(bool on);
  bool hasEnteredEditor() const { return hasEnteredEditor_; }
  void setHasEnteredEditor(bool on);  // true also hides the projects home
  const std::optional<QString>& importNotice() const { return importNotice_; }
  void setImportNotice(const std::optional<QString>& notice);
  bool isInspectorDismissed() const { return isInspectorDismissed_; }
  void setIsInspectorDismissed(bool on);
  qreal chatWidth() const { return chatWidth_; }
  void setChatWidth(qreal width);
  bool isChatCollapsed() const { return isChatCollapsed_; }
  void setIsChatCollapsed(bool on);
  bool isLibraryOpen() const { return isLibraryOpen_; }
  void setIsLibraryOpen(bool on);  // every write is stored in the user default
  int libraryFocusToken() const { return libraryFocusToken_; }
  void setLibraryFocusToken(int token);
  bool isTypingInChat() const { return isTypingInChat_; }
  void setIsTypingInChat(bool on);
  bool isShowingSettings() const { return isShowingSettings_; }
  void setIsShowingSettings(bool on);
  bool isOnboardingActive() const { return isOnboardingActive_; }
  void setIsOnboardingActive(bool on);
  bool isPreviewExpanded() const { return isPreviewExpanded_; }
  void setIsPreviewExpanded(bool on);
  bool isResizingTimeline() const { return isResizingTimeline_; }
  void setIsResizingTimeline(bool on);
  int focusChatToken() const { return focusChatToken_; }
  void setFocusChatToken(int token);
  QRectF libraryPanelFrame;
  QRectF libraryButtonFrame;
  bool isPointerOverTimeline = false;

  // ---- Owned observable objects --------------------------------------------
  RazorHover& razorHover() const { return *razorHover_; }
  SnapIndicator& snapIndicator() const { return *snapIndicator_; }
  TimelineViewport& viewport() const { return *viewport_; }
  DragGhost& dragGhost() const { return *dragGhost_; }
  MarqueeState& marquee() const { return *marquee_; }
  EdgeAutoscroller& autoscroller() const { return *autoscroller_; }
  DragReadout& dragReadout() const { return *dragReadout_; }
  CursorCoordinator& cursors() const { return CursorCoordinator::shared(); }

 signals:
  void isShowingProjectsChanged();
  void hasEnteredEditorChanged();
  void importNoticeChanged();
  void selectedIDsChanged();
  void primaryClipIDChanged();
  void motionFocusChanged();
  void isInspectorDismissedChanged();
  void chatWidthChanged();
  void isChatCollapsedChanged();
  void isLibraryOpenChanged();
  void libraryFocusTokenChanged();
  void isTypingInChatChanged();
  void isShowingSettingsChanged();
  void isOnboardingActiveChanged();
  void isPreviewExpandedChanged();
  void isResizingTimelineChanged();
  void pixelsPerSecondChanged();
  void trackScaleChanged();
  void clipboardChanged();
  void snapEnabledChanged();
  void magnetEnabledChanged();
  void toolChanged();
  void dragSpawnVideoChanged();
  void dragSpawnAudioChanged();
  void focusChatTokenChanged();
  void timelinePanelHeightChanged();

 private:
  // Writes `value` into `field` and emits `changed` when they differ
  // (defined where the setters are).
  template <typename T>
  void assign(T& field, const T& value, void (EditorUIState::*changed)());
  // Sets the zoom to `next` (already clamped) keeping the time under the
  // anchor in place.
  void applyZoom(qreal next, std::optional<qreal> anchorX);

  UserDefaults& defaults_;

  bool isShowingProjects_ = false;
  bool hasEnteredEditor_ = false;
  std::optional<QString> importNotice_;
  QSet<QUuid> selectedIDs_;
  std::optional<QUuid> primaryClipID_;
  std::optional<MotionFocusTarget> motionFocus_;
  bool isInspectorDismissed_ = false;
  qreal chatWidth_ = 320;
  bool isChatCollapsed_ = false;
  bool isLibraryOpen_ = false;
  int libraryFocusToken_ = 0;
  bool isTypingInChat_ = false;
  bool isShowingSettings_ = false;
  bool isOnboardingActive_ = false;
  bool isPreviewExpanded_ = false;
  bool isResizingTimeline_ = false;
  qreal pixelsPerSecond_ = 24;
  qreal trackScale_ = 1;
  TimelineClipboard clipboard_;
  bool snapEnabled_ = true;
  bool magnetEnabled_ = false;
  Tool tool_ = Tool::select;
  bool dragSpawnVideo_ = false;
  bool dragSpawnAudio_ = false;
  int focusChatToken_ = 0;
  qreal timelinePanelHeight_ = 196;

  RazorHover* razorHover_;
  SnapIndicator* snapIndicator_;
  TimelineViewport* viewport_;
  DragGhost* dragGhost_;
  MarqueeState* marquee_;
  EdgeAutoscroller* autoscroller_;
  DragReadout* dragReadout_;
};
