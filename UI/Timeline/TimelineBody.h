#pragma once
// Everything of the timeline panel below its toolbar, as one custom-painted
// widget: the lane-header rail on the left (84 points, kept free for the
// lane headers), 6 points of gap, then the main area: the ruler row (26),
// 2 points of gap and the lanes, with the playhead, razor and snap lines and
// the rubber band drawn over them.
//
// Design note. Nothing here is a widget per item: the ruler and the lanes
// are drawn at full content size, shifted by the viewport's scroll offsets,
// and only what lies in the built window of time (TimelineBodyGeometry::
// builtWindow, which moves in whole chunks) is prepared: the ruler's ticks
// and markers and the lanes' items. The pointer is hit-tested against the
// same geometry the painter uses. On every layout pass the body writes the
// sizes into the shared TimelineViewport; scroll corrections are queued to
// the next event-loop turn, never written during the pass.
//
// Pointer, front to back: the playhead grabber (7 points wide over the
// whole main area, select tool only), then on the ruler the playhead cap,
// the markers and the ruler itself, and in the lanes the empty space
// (click to seek and deselect, drag for a rubber band). A touchpad pinch
// zooms time.
//
// Clip blocks are painted items (ClipBlockPainter) of the built window,
// hit-tested by the same rectangles, the last drawn on top. A press on a
// block is a click (ClipSelection::handleTap, select tool only) unless the
// pointer travels 3 points, which starts the body drag (ClipDrag; not on a
// locked track, not with the razor); with Meta held at its start a video
// block slips instead (ClipSlip). Ctrl pressed or released while a drag
// rests switches its drop mode at once. Video and audio blocks carry trim
// handles and fade dots (ClipHandles), dragged live (ClipTrim, ClipFade).
//
// The drop-target lane a drag offers shows and goes with a 0.12 s ease-out
// of its dashed outline; it keeps its place while it fades out, unless the
// drop put a clip in it. Only the lane's area repaints for it.
//
// While blocks are dragged, everything at rest is painted once into a rest
// picture and reused until something it shows changes (see RestKey).
//
// Main thread only. Repaints on the change signals of what it draws.

#include "Engine/EditorState/DragFeedback.h"
#include "Engine/EditorState/EditorUIState.h"
#include "Engine/EditorState/TimelineMetrics.h"
#include "Engine/Model/Transition.h"
#include "UI/Timeline/ClipBlockPainter.h"
#include "UI/Timeline/ClipTrim.h"
#include "UI/Timeline/DissolveOptions.h"
#include "UI/Timeline/LaneItems.h"
#include "UI/Timeline/RulerLayout.h"
#include "UI/Timeline/TimelineBodyGeometry.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class AnimatedValue;
class ClipDrag;
class ClipFade;
class ClipSlip;
class MotionResize;

class EditorUIState;
class HoverEases;
class FilmstripCache;
class WaveformPeaks;
class PlayheadPager;
class ProjectStore;
class QMenu;
namespace LibraryDrop {
struct Services;
}
class QNativeGestureEvent;
class TimelinePlayhead;
class TimelineViewport;

class TimelineBody : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kRailWidth = 84;
  static constexpr qreal kGrabberWidth = 7;
  static constexpr qreal kMarqueeThreshold = 5;  // points of travel before a band starts
  static constexpr qreal kMarkerDragThreshold = 1;
  static constexpr qreal kMinPinchChange = 0.01;  // smallest magnification a pinch acts on

  // Over shared objects, none owned; all must outlive the body. The
  // viewport is the editor state's.
  TimelineBody(ProjectStore& store, EditorUIState& ui, TimelinePlayhead& playhead,
               qreal railWidth = kRailWidth, QWidget* parent = nullptr);
  ~TimelineBody() override;

  // ---- Geometry of the last layout pass -------------------------------------
  const TimelineMetrics& metrics() const { return metrics_; }
  const TimelineBodyGeometry::Sizes& sizes() const { return sizes_; }
  // The main area (ruler and lanes) in widget coordinates.
  QRectF mainArea() const;
  // The built window of time and the items of the lanes inside it.
  TimelineBodyGeometry::TimeRange builtWindow() const { return window_; }
  const QList<LaneItemIndex::Item>& builtItems() const;

  // A widget point in lane coordinates (origin: the top-left of the highest
  // video lane at time 0) and in ruler content coordinates.
  QPointF toLanes(QPointF widgetPoint) const;
  QPointF toRuler(QPointF widgetPoint) const;

  // The menu a right click at `widgetPoint` opens (marker or video lane), or
  // null where there is none. The caller owns it.
  std::unique_ptr<QMenu> contextMenuAt(QPointF widgetPoint);

  // The clip block under a widget point (the top one where blocks overlap),
  // and the block rectangle of an item in widget coordinates.
  std::optional<LaneItemIndex::Item> clipAt(QPointF widgetPoint) const;
  QRectF clipRect(const LaneItemIndex::Item& item) const;

  // The trim or fade handle under a widget point: on a video or audio block
  // that shows it (fade dots first, they lie over the trim strips), or the
  // duration handle of a motion block.
  struct HandleHit {
    enum class Kind { trim, fade, duration };  // duration: a motion block's edge
    Kind kind = Kind::trim;
    LaneItemIndex::Item item;
    EditorOps::TrimEdge edge = EditorOps::TrimEdge::leading;
  };
  std::optional<HandleHit> handleAt(QPointF widgetPoint) const;
  // The transition whose chip lies under a widget point (chips lie over the
  // blocks), the options popover a click on a chip opened (null when none
  // is open) and the tooltip text at a point (empty for none).
  std::optional<Transition> transitionAt(QPointF widgetPoint) const;
  DissolveOptions* dissolveOptions() const { return dissolveOptions_; }
  // The transition chips' eased hover, and where the chip of transition `id`
  // is painted, hover scale and shadow included (empty when it has none).
  const HoverEases& chipHover() const { return *chipHover_; }
  // How far the drop-target lane of video (or audio) tracks is shown, 0 to
  // 1, and its area in widget coordinates (empty while the lanes hold none).
  static constexpr double kLaneOfferSeconds = 0.12;
  double laneOffer(bool audio) const;
  QRect offeredLaneArea(bool audio) const;
  QRect chipArea(const QUuid& id) const;
  QString toolTipAt(QPointF widgetPoint) const;
  // The mode a trim handle last resolved to (it colours the grip).
  TrimMode trimMode(const QUuid& id, EditorOps::TrimEdge edge) const;

  // Which media files count as offline (the blocks' missing-media look and
  // their menus' "Find this file…"); by default the shared tracker's answer.
  void setOfflineProbe(ClipBlockPainter::OfflineProbe probe);

  // Thumbnails of the picture strips: the media library's shared cache
  // unless another is set (tests).
  FilmstripCache& filmstrip() const { return *filmstrip_; }
  void setFilmstripCache(std::shared_ptr<FilmstripCache> cache);

  // What a drop of a library item calls (import, download): the real
  // services unless others are set (tests).
  void setLibraryDropServices(const LibraryDrop::Services& services);

  // Scrolls the lanes so a time the user jumped to is in view (the page
  // turn of PlayheadPager::reveal).
  void revealTime(double seconds);

  QSize sizeHint() const override { return {800, 160}; }

 signals:
  // After every layout pass: the metrics, sizes and main area are current.
  // The rail, the razor surface and the scrollbars place themselves on it.
  void laidOut();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  // Library items dragged from this process (TimelineBodyDrop.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool event(QEvent* event) override;
  // A touchpad pinch zooms time relative to the zoom at its start, anchored
  // at the pointer (or the middle of the visible lanes).
  bool pinch(QNativeGestureEvent* event);

 private:
  friend class TimelineBodyTestPeer;

  enum class Gesture { none, rulerScrub, playheadDrag, markerDrag, lanes, clip, trim, fade };

  // Layout pass: metrics, sizes, viewport sync, built window.
  void relayout();
  void documentChanged();
  // Makes a strip's missing frames; mediaArrived() follows.
  void requestFrames(const QUrl& url, const QList<double>& times, int pixelHeight);
  // Thumbnails or peaks arrived: repaint, the drag's rest layer too.
  void mediaArrived() {
    ++restEpoch_;
    update();
  }
  void refreshWindow();
  void playheadMoved(double oldTime);

  // Painting (TimelineBodyPaint.cpp).
  void paintRuler(QPainter& p, const QRectF& exposed) const;
  // `pass` as ClipBlockPainter::paint: the rest pass leaves the dragged
  // blocks out, the ghosts pass draws only them (no lanes, handles or marks).
  void paintLanes(QPainter& p, ClipBlockPainter::Pass pass = ClipBlockPainter::Pass::all) const;
  // Background, ruler and lanes of `exposed` (widget coordinates).
  void paintScene(QPainter& p, const QRect& exposed, ClipBlockPainter::Pass pass) const;
  void paintOverlays(QPainter& p) const;
  void paintTimeLine(QPainter& p, double time, const QColor& colour) const;
  void paintReadout(QPainter& p, const DragReadout::Info& info) const;

  // Pointer (TimelineBodyPointer.cpp).
  bool overGrabber(QPointF widgetPoint) const;
  bool overCap(QPointF widgetPoint) const;
  std::optional<RulerLayout::MarkerTick> markerAt(QPointF widgetPoint) const;
  bool onLaneInUse(QPointF lanesPoint) const;
  void updateHover(QPointF widgetPoint);
  void clearHover();
  void laneGestureMoved(QPointF lanesPoint, Qt::KeyboardModifiers modifiers);
  void laneGestureEnded(QPointF lanesPoint, Qt::KeyboardModifiers modifiers);
  void clipGestureMoved(QPointF widgetPoint, QPointF globalPoint, Qt::KeyboardModifiers modifiers);
  void clipGestureEnded(Qt::KeyboardModifiers modifiers);
  // After a click on a motion block of several scenes: focuses the scene
  // under the press and moves the playhead into it when it is outside.
  void focusScene(const LaneItemIndex::Item& item);
  // Trim and fade handles (TimelineBodyHandles.cpp).
  // Trim or duration handles: select tool, unlocked, selected or hovered
  // (`hovered`: the pointer is over it whatever the last hover pass said).
  bool handlesShown(const LaneItemIndex::Item& item, bool hovered = false) const;
  void handleGestureMoved(QPointF widgetPoint, QPointF globalPoint,
                          Qt::KeyboardModifiers modifiers);
  void handleGestureEnded();
  void updateHandleHover(QPointF widgetPoint);
  void clearHandleHover();
  // Fade ramps, trim grips and fade dots over the blocks, in lane coordinates.
  void paintHandles(QPainter& p) const;
  void endGesture();
  // "Close gap here" acts at `at` seconds on video track `track`.
  std::unique_ptr<QMenu> laneMenu(int track, double at);
  std::unique_ptr<QMenu> markerMenu(const QUuid& id);
  std::unique_ptr<QMenu> clipMenu(const LaneItemIndex::Item& item);
  // Transition marks (TimelineBodyMarks.cpp).
  std::unique_ptr<QMenu> transitionMenu(const QUuid& id);
  void openDissolveOptions(const Transition& transition);
  void updateTransitionHover(QPointF widgetPoint);

  ProjectStore& store_;
  EditorUIState& ui_;
  TimelinePlayhead& playhead_;
  TimelineViewport& viewport_;
  qreal railWidth_;
  PlayheadPager* pager_;

  TimelineBodyGeometry::DocumentExtent extent_;  // of the current document
  TimelineMetrics metrics_;
  TimelineBodyGeometry::Sizes sizes_;
  TimelineBodyGeometry::TimeRange window_;
  // Of the current document; made on first use after each document change,
  // so live gestures that republish the document on every pointer move pay
  // nothing until the items are read.
  mutable std::unique_ptr<LaneItemIndex> index_;
  mutable std::optional<QList<LaneItemIndex::Item>> built_;  // of window_, made on demand

  // Gesture in progress.
  Gesture gesture_ = Gesture::none;
  QPointF pressWidget_;       // where it began, widget coordinates
  QPointF pressGlobal_;       // ... and screen coordinates
  QPointF pressLanes_;        // ... and lane coordinates
  double dragStartTime_ = 0;  // playhead drag: the time at the press
  std::optional<QPointF> marqueeStart_;
  std::optional<QSet<QUuid>> marqueeBase_;
  std::optional<QUuid> draggedMarker_;
  double draggedMarkerTime_ = 0;
  std::optional<double> ghostTime_;

  double pinchMagnification_ = 1;  // product of the current pinch's steps

  // Clip blocks.
  std::shared_ptr<FilmstripCache> filmstrip_;
  std::unique_ptr<LibraryDrop::Services> dropServices_;  // none: the real ones
  WaveformPeaks* peaks_;
  std::unique_ptr<ClipBlockPainter> blockPainter_;
  std::optional<LaneItemIndex::Item> pressedClip_;
  Qt::KeyboardModifiers pressModifiers_;
  std::unique_ptr<ClipDrag> clipDrag_;
  std::optional<QUuid> hoveredClip_;
  std::optional<HandleHit> pressedHandle_;
  std::unique_ptr<ClipTrim> trim_;
  std::unique_ptr<ClipSlip> slip_;
  std::unique_ptr<MotionResize> resize_;
  std::unique_ptr<ClipFade> fade_;
  QHash<QString, TrimMode> trimModes_;  // by id and edge; outlives the drags
  std::optional<std::pair<QUuid, EditorOps::TrimEdge>> hoveredFade_;
  QString trimHoverOwner_;
  std::optional<QUuid> hoveredTransition_;
  HoverEases* chipHover_;  // the chips' 0.12 s ease-out hover
  // The drop-target lanes' ease, and the track each was offered at (the
  // used count when the drag raised its flag).
  AnimatedValue* videoOffer_;
  AnimatedValue* audioOffer_;
  int videoOfferAt_ = -1;
  int audioOfferAt_ = -1;
  QRect offerPainted_[2];  // where each lane was painted on its last step
  void laneOfferChanged(bool audio);
  void paintOfferedLanes(QPainter& p) const;
  QPointer<DissolveOptions>
      dissolveOptions_;  // the cursor owner of the trim handle under the pointer

  // While blocks are dragged nothing but the ghost changes from one pointer
  // move to the next, so the rest of the scene (background, ruler, lanes,
  // blocks at rest) is drawn once into an image and reused while everything
  // it was drawn from stays the same (RestKey); `restEpoch_` counts the
  // changes the key cannot see (document, thumbnails, peaks, offline state).
  struct RestKey {
    quint64 epoch = 0;
    QSize size;
    qreal dpr = 1;
    qreal hScroll = 0, vScroll = 0;
    TimelineMetrics metrics;
    QSet<QUuid> selection, dragging;
    EditorUIState::Tool tool = EditorUIState::Tool::select;
    std::optional<QUuid> hoveredClip, hoveredTransition, hoveredMarker;
    std::optional<std::pair<QUuid, EditorOps::TrimEdge>> hoveredFade;
    std::optional<MotionFocusTarget> motionFocus;
    std::optional<double> ghostTime;
    bool grabberHovered = false, capHovered = false;
    double playhead = 0;
    bool operator==(const RestKey&) const = default;
  };
  RestKey restKey() const;
  mutable QImage restLayer_;
  mutable std::optional<RestKey> restLayerKey_;
  quint64 restEpoch_ = 0;

  // Hover.
  std::optional<QUuid> hoveredMarker_;
  bool grabberHovered_ = false;
  bool capHovered_ = false;
};
