#pragma once
// How the library panel grows out of its button and folds back into it:
// over the work area it draws a picture of the panel, faded by the opening's
// progress and scaled about the button's place from 0.55 (closed) to 1
// (open), while the panel itself stays out of sight. It draws nothing while
// no opening or closing runs and takes no pointer events. The canvas column
// owns one and drives it; main thread only.

#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

class LibraryReveal : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kClosedScale = 0.55;

  explicit LibraryReveal(QWidget* parent);

  // The picture drawn: the panel at its full size.
  void setPicture(const QPixmap& picture);
  bool hasPicture() const { return !picture_.isNull(); }
  // The panel's place in the parent, the unit point of it the scale is
  // anchored at, and the progress (0 closed, 1 open; a spring may pass 1).
  void place(const QRectF& panel, const QPointF& anchor, double progress);
  void clear();

  double scale() const;
  double opacity() const;
  // Where the picture is drawn now, in the parent's coordinates.
  QRectF drawnRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
  QRectF panel_;
  QPointF anchor_;
  double progress_ = 1;
};
