#pragma once
// Two observable timeline times kept apart from the editor state, so that
// only the views drawing them are told about their frequent changes.
//
// Main thread only; each signal fires only when the time actually changes.

#include <QObject>

#include <optional>

// One optional timeline time in seconds (none when nothing is shown).
class TimelineTimeMark : public QObject {
  Q_OBJECT
  Q_PROPERTY(std::optional<double> time READ time WRITE setTime NOTIFY timeChanged)

 public:
  explicit TimelineTimeMark(QObject* parent = nullptr) : QObject(parent) {}

  std::optional<double> time() const { return time_; }
  void setTime(std::optional<double> time) {
    if (time == time_) return;
    time_ = time;
    emit timeChanged();
  }

 signals:
  void timeChanged();

 private:
  std::optional<double> time_;
};

// The time under the razor blade while the razor tool hovers the timeline;
// the ruler and lanes draw the razor line there.
class RazorHover : public TimelineTimeMark {
  Q_OBJECT

 public:
  using TimelineTimeMark::TimelineTimeMark;
};

// The time a drag has just snapped to; the ruler flashes a line there.
class SnapIndicator : public TimelineTimeMark {
  Q_OBJECT

 public:
  using TimelineTimeMark::TimelineTimeMark;
};
