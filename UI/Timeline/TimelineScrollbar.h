#pragma once
// The timeline's thin scrollbar, one design on two axes (the vertical and
// horizontal bars derive from it). Along its axis the bar is a track of
// length L (the widget's length); the thumb column covers the visible part:
//
//   v = min(viewport / max(content, 1), 1)      visible fraction
//   T = max(v × L, minimum thumb)                thumb length
//   maxScroll = max(content − viewport, 0)
//   f = scroll / maxScroll clamped to 0…1 (0 when maxScroll is 0 or NaN)
//   thumb offset = (L − T) × f                   (T > L overflows the track)
//
// The column is a 9-point cap, the thumb body, a 9-point cap. Dragging the
// body scrolls one to one along the travel max(L − T, 1); dragging a cap
// changes a scale instead (the subclass says which); a double-click on the
// column resets it. A cap's hit area is its 9 points grown by 3 on each
// side, and it wins over the body where they meet. Hovering lights the
// bar; over a cap the resize cursor shows under the subclass's owner key.
//
// Main thread only.

#include <QWidget>

#include <optional>

class AnimatedValue;
class CursorCoordinator;
class TimelineViewport;

class TimelineScrollbar : public QWidget {
  Q_OBJECT

 public:
  static constexpr qreal kThickness = 11;
  static constexpr qreal kCapLength = 9;
  static constexpr qreal kCapSlop = 3;
  static constexpr qreal kStroke = 5;  // drawn thickness of track, thumb and caps

  enum class Part { none, track, body, startCap, endCap };

  // Sizes the subclass hands in on every layout pass.
  void setExtent(qreal viewportLength, qreal contentLength);

  qreal trackLength() const;
  qreal thumbLength() const;
  qreal maxScroll() const;
  qreal thumbOffset() const;
  Part partAt(QPointF p) const;
  bool isHovered() const { return hovered_; }
  // The hover as drawn: 0…1, eased in and out over 0.12 s.
  double hoverShown() const;

 protected:
  TimelineScrollbar(Qt::Orientation orientation, qreal minThumb, QString capOwner,
                    Qt::CursorShape capCursor, CursorCoordinator& cursors,
                    TimelineViewport& viewport, QWidget* parent);
  ~TimelineScrollbar() override;

  virtual qreal scroll() const = 0;
  virtual void setScroll(qreal value) = 0;  // a thumb drag's new offset, already in range
  virtual void capDragStarted(Part cap) = 0;
  // `translation`: the pointer's travel along the axis since the press, in
  // screen points (positive = down or right).
  virtual void capDragged(Part cap, qreal translation) = 0;
  virtual void capDragEnded() = 0;
  virtual void reset() = 0;

  TimelineViewport& viewport_;

  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  qreal along(QPointF p) const { return orientation_ == Qt::Vertical ? p.y() : p.x(); }
  QRectF segment(qreal from, qreal length, qreal thickness) const;
  void setCapCursor(bool on);

  Qt::Orientation orientation_;
  qreal minThumb_;
  QString capOwner_;
  Qt::CursorShape capCursor_;
  CursorCoordinator& cursors_;
  qreal viewportLength_ = 0;
  qreal contentLength_ = 0;

  bool hovered_ = false;
  AnimatedValue* hover_;
  bool capCursorShown_ = false;
  Part pressed_ = Part::none;
  QPointF pressGlobal_;
  bool dragging_ = false;  // moved at least 1 point since the press
  std::optional<qreal> dragStartScroll_;
};
