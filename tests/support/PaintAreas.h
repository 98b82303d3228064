#pragma once
// Counts a widget's paint events and keeps the largest area one of them
// covered: a test of an eased hover reads it to see that only the hovered
// mark was painted again. Header-only; main thread.

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

struct PaintAreas : QObject {
  int paints = 0;
  QRect largest;
  explicit PaintAreas(QWidget* w) { w->installEventFilter(this); }
  void reset() {
    paints = 0;
    largest = {};
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      ++paints;
      const QRect r = static_cast<QPaintEvent*>(e)->rect();
      if (r.width() * r.height() > largest.width() * largest.height()) largest = r;
    }
    return false;
  }
};
