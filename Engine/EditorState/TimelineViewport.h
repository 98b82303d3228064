#pragma once
// The timeline's scroll state. The timeline view writes the sizes, frame and
// pointer; scrollbars, ruler, gestures and the edge autoscroller move the
// offsets. Offsets are in points: `hScroll` is the content x shown at the
// viewport's left edge, `vScroll` the lanes' vertical offset.
//
// Main thread only. Only the two offsets are observable; each signal fires
// when its value actually changes.

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class TimelineViewport : public QObject {
  Q_OBJECT
  Q_PROPERTY(qreal hScroll READ hScroll WRITE setHScroll NOTIFY hScrollChanged)
  Q_PROPERTY(qreal vScroll READ vScroll WRITE setVScroll NOTIFY vScrollChanged)

 public:
  explicit TimelineViewport(QObject* parent = nullptr);

  qreal hScroll() const { return hScroll_; }
  void setHScroll(qreal value);
  qreal vScroll() const { return vScroll_; }
  void setVScroll(qreal value);

  // While true the timeline view keeps `vScroll` at its largest value (the
  // primary track in sight). Cleared by a vertical scroll, set again when a
  // document is loaded.
  bool vFollowBase = true;
  QSizeF viewportSize{0, 0};      // visible size of the lanes area
  QSizeF contentSize{0, 0};       // full size of the lanes content
  QRectF globalFrame;             // lanes area in window coordinates, top-left origin
  std::optional<qreal> pointerX;  // pointer x inside the viewport while it hovers the lanes
  QDateTime lastUserScroll = distantPast();

  // Keeps each offset within 0...max(0, content - viewport) along its axis;
  // an offset that is not a number becomes 0.
  void clamp();
  // Adds the deltas, stamps `lastUserScroll` when `isUser`, clears
  // `vFollowBase` when dy is not 0, then clamps.
  void scrollBy(qreal dx, qreal dy, bool isUser);

  // Where content wrapped for panning is drawn: shifted by the negated
  // offsets along the axes that pan, 0 along the others.
  QPointF panOffset(bool panX, bool panY) const;

  static QDateTime distantPast();

 signals:
  void hScrollChanged(qreal hScroll);
  void vScrollChanged(qreal vScroll);

 private:
  qreal hScroll_ = 0;
  qreal vScroll_ = 0;
};
