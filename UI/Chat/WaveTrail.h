#pragma once
// The dictation takeover's level trail: one capsule bar per value, oldest
// at the leading edge and faintest (opacity 0.25), newest full (1.0). A bar
// is (value × 0.9 + 0.1) of the height, capped at the height and never
// under 3 px, so silence still shows a tenth. Each new trail eases its bars
// from the heights shown to the new ones in an ease-out of 0.08 s.
// Main thread.

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

class AnimatedValue;

class WaveTrail : public QWidget {
  Q_OBJECT

 public:
  struct Bar {
    QRectF rect;
    double opacity = 1;
  };

  explicit WaveTrail(QWidget* parent = nullptr);

  void setTrail(const QList<double>& trail, int barCount);
  const QList<double>& trail() const { return trail_; }
  // The values the bars are drawn with now.
  QList<double> shownTrail() const;

  // The bars of `trail` in a box of `size`.
  static QList<Bar> bars(const QList<double>& trail, int barCount, QSizeF size);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<double> trail_;
  QList<double> from_;  // the trail shown when the last one came
  int barCount_ = 46;
  AnimatedValue* ease_;
};
