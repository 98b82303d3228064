#pragma once
// Counts a widget's paint events and keeps the largest area one of them
// covered: a test of an eased hover reads it to see that only the hovered
// mark was painted again. Header-only; main thread.
//
// Other repaints can land among an ease's own (the pointer's arrival is not
// always painted by the next turn of the event loop: Qt times a window's
// update request, and a loaded machine runs it late, merged with whatever
// else is due). So a test asks within(area): how many paints kept to the
// eased mark. An ease that repainted the whole widget has none.

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

struct PaintAreas : QObject {
  int paints = 0;
  QRect largest;
  QList<QRect> rects;
  explicit PaintAreas(QWidget* w) { w->installEventFilter(this); }
  void reset() {
    paints = 0;
    largest = {};
    rects.clear();
  }
  // Runs the event loop until a pass paints nothing: a busy machine can
  // leave a repaint that was due for a later pass, where it would be
  // counted with what the test does next. A test calls reset() after it.
  void flush() {
    for (int pass = 0; pass < 10; ++pass) {
      const int before = paints;
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      if (paints == before) return;
    }
  }
  int within(const QRect& area) const {
    int n = 0;
    for (const QRect& r : rects) n += area.contains(r) ? 1 : 0;
    return n;
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      const QRect r = static_cast<QPaintEvent*>(e)->rect();
      rects.append(r);
      if (r.width() * r.height() > largest.width() * largest.height()) largest = r;
    }
    return false;
  }
};
