#pragma once
// The elapsed time beside a scrubber: max(0, now − timelineStart) capped at
// the duration, as stamp() text, right-aligned in 34 pt. It follows the
// playhead clock itself (the card around it does not) and is opaque, so
// its per-frame repaints stay its own. Main thread only.

#include <QPointer>
#include <QString>
#include <QWidget>

class PlayheadClock;

class TakeElapsed : public QWidget {
  Q_OBJECT

 public:
  // Seconds to "%d:%02d": rounded to whole seconds, halves away from zero;
  // minutes never roll over into hours (3600 gives "60:00"). `seconds` is
  // finite and within the 64-bit range.
  static QString stamp(double seconds);

  TakeElapsed(PlayheadClock& clock, QWidget* parent = nullptr);
  void setRange(double timelineStart, double duration);
  QString text() const;

  QSize sizeHint() const override { return {34, 16}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QPointer<PlayheadClock> clock_;
  double timelineStart_ = 0;
  double duration_ = 0;
  QString shown_;
};
