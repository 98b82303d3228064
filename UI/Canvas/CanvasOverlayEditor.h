#pragma once
// Pieces the two canvas overlays share: the in-place text field that opens
// over a box on a double click, and the press that becomes a drag once the
// pointer has travelled 2 points.
//
// The field: one line, text centred, white on black at 0.72 with an accent
// outline (radius 6), 8 points of inner spacing left and right and 4 above
// and below, at least max(box width, 120) wide and growing with its words,
// centred on the box. Return
// reports `committed` with the field's text, Escape `cancelled`; losing the
// keyboard does neither, so the field stays open until one of the two.
// Main thread only.

#include <QLineEdit>
#include <QPointF>
#include <QRectF>

#include <optional>

class CanvasOverlayEditor : public QLineEdit {
  Q_OBJECT

 public:
  // `pointSize` is the font size; `weight` bold or semibold.
  CanvasOverlayEditor(const QString& text, double pointSize, QFont::Weight weight, QWidget* parent);

  // Centres the field on `box` (overlay coordinates) at its natural height.
  void place(const QRectF& box);

 signals:
  void committed(const QString& text);
  void cancelled();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRectF box_;
};

// A press on a box: a click until the pointer has moved kThreshold points
// from where it went down, a drag from then on.
class CanvasPress {
 public:
  static constexpr double kThreshold = 2;

  void begin(QPointF at) { start_ = at, dragging_ = false; }
  // Whether the press is a drag after moving to `at`.
  bool move(QPointF at);
  bool active() const { return start_.has_value(); }
  bool dragging() const { return dragging_; }
  QPointF start() const { return start_.value_or(QPointF()); }
  // Travel from the press to `at`.
  QPointF translation(QPointF at) const { return at - start(); }
  void end() { start_.reset(), dragging_ = false; }

 private:
  std::optional<QPointF> start_;
  bool dragging_ = false;
};

// The first `count` characters a person sees in `text` (a letter with its
// accents or an emoji with its modifiers counts as one).
QString leadingGraphemes(const QString& text, int count);
