#pragma once
// Scrolls the timeline while a drag holds the pointer near an edge of the
// lanes area. Idle (no timer, no viewport) until begin(); a repeating
// main-thread timer ticks 60 times a second until end().
//
// Each tick reads the pointer in the key window's coordinates (through the
// pointer source the interface layer sets: UI/EditorState/KeyWindowPointer)
// and, inside a 28-point zone along each edge of the viewport's
// `globalFrame`, scrolls by 2 points per tick at the zone's inner boundary
// rising linearly to 14 at the edge and beyond (120 to 840 points per
// second): towards the start near the left or top edge, towards the end near
// the right or bottom edge.
//
// Only the pointer's own travel starts the scrolling: a tick scrolls once
// the pointer has come into the zone by moving there (or was in it at the
// drag's first reading), and keeps scrolling while it stays in the zone. A
// pointer that the frame moved under, as when the window lays out again
// beneath a held drag, does not scroll until it leaves the zone and comes
// back.
//
// Main thread only. The viewport is held weakly and the timer is owned by the
// scroller, so a destroyed viewport or scroller stops the scrolling.

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QTimer;
class TimelineViewport;

class EdgeAutoscroller : public QObject {
  Q_OBJECT

 public:
  // The pointer in the key window's coordinates (top-left origin); none
  // when there is no key window.
  using PointerSource = std::function<std::optional<QPointF>()>;

  static constexpr qreal kEdgeZone = 28;  // points inside each edge
  static constexpr qreal kMinSpeed = 2;   // points per tick at the zone's inner boundary
  static constexpr qreal kMaxSpeed = 14;  // points per tick at the edge and beyond
  static constexpr int kTickMs = 1000 / 60;

  explicit EdgeAutoscroller(QObject* parent = nullptr);
  ~EdgeAutoscroller() override;

  // Points at `viewport` (also while running) and starts the timer when idle.
  void begin(TimelineViewport* viewport);
  // Stops and drops the timer and forgets the viewport.
  void end();

  bool isRunning() const { return timer_ != nullptr; }
  const QTimer* timer() const { return timer_; }
  TimelineViewport* viewport() const { return viewport_; }

  // One step of scrolling; the timer runs it. Does nothing without a
  // viewport, a key window, a laid-out frame or a pointer near an edge.
  void tick();

  // Speed in points per tick for a pointer against `frame`: positive near
  // the left (top) edge, negative near the right (bottom) edge, 0 elsewhere.
  // The tick subtracts it from the scroll offsets.
  static QPointF edgeSpeed(const QRectF& frame, const QPointF& pointer);

  // Where the tick reads the pointer. Until one is set (the application sets
  // the key window's pointer), there is no key window and ticks do nothing;
  // an empty function restores that.
  void setPointerSource(PointerSource source);

 private:
  QTimer* timer_ = nullptr;
  QPointer<TimelineViewport> viewport_;
  PointerSource pointer_;
  std::optional<QPointF> lastPointer_;  // at the last tick of this drag
  bool armed_ = false;                  // the pointer came into the zone itself
};
