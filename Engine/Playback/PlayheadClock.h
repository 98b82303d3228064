#pragma once
// The published playhead, in timeline seconds (starts at 0). Views that
// follow time (ruler, playhead line, timecode, scrubbers) observe this
// object; its up to 60 changes a second do not reach the observers of the
// playback controller's other values. Only the controller writes it.
//
// Main thread only.

#include <QObject>

class PlayheadClock : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  double currentTime() const { return currentTime_; }
  // Emits only when the value changes.
  void setCurrentTime(double seconds) {
    if (seconds == currentTime_) return;
    currentTime_ = seconds;
    emit currentTimeChanged(seconds);
  }

 signals:
  void currentTimeChanged(double seconds);

 private:
  double currentTime_ = 0;
};
