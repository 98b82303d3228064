#pragma once
// The eased 0…1 progress the kit's views draw a change with: restarted from
// 0 on every change, at the view's duration and curve; the view mixes the
// look it showed with its new one by progress(). Main thread only.

#include <QColor>
#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

class TakeFade : public QVariantAnimation {
 public:
  TakeFade(QWidget* view, int durationMs, QEasingCurve::Type curve) : QVariantAnimation(view) {
    setStartValue(0.0);
    setEndValue(1.0);
    setDuration(durationMs);
    setEasingCurve(curve);
    connect(this, &QVariantAnimation::valueChanged, view, [view] { view->update(); });
  }
  void restart() {
    stop();
    start();
  }
  double progress() const {
    return state() == QAbstractAnimation::Running ? currentValue().toDouble() : 1.0;
  }
  static QColor mix(const QColor& a, const QColor& b, double t) {
    QColor c;
    c.setRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
              float(a.greenF() + (b.greenF() - a.greenF()) * t),
              float(a.blueF() + (b.blueF() - a.blueF()) * t),
              float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    return c;
  }
  static double mix(double a, double b, double t) { return a + (b - a) * t; }
};
