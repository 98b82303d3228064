#pragma once
// What the timeline panel needs of the player: the playhead time, whether
// it plays, and the four moves it makes (seek, scrub, play/pause). The
// panel reads and moves time only through this interface, so it does not
// depend on how the player keeps its clock; the application hands it an
// adapter over its playback controller.
//
// Contract of the moves (the panel relies on these clamps and never applies
// them itself):
//   seek(t)          t clamped to 0 ... duration + 30 s and put on the
//                    project's frame grid (FrameGrid), published as the time
//   scrub(t)         stops playback; t clamped to 0 ... duration and put on
//                    the grid, published
//   togglePlayback() plays or pauses, playing from 0 when the time is at the
//                    end (FrameGrid::atEnd); nothing for a programme of
//                    duration 0
//
// Main thread only. currentTimeChanged() fires for every published change of
// the time (up to 60 times a second while playing).

#include <QObject>

class ProjectStore;

class TimelinePlayhead : public QObject {
  Q_OBJECT

 public:
  // Seconds a seek may land past the programme's end.
  static constexpr double kSeekOvershoot = 30;

  using QObject::QObject;

  virtual double currentTime() const = 0;  // seconds
  virtual bool isPlaying() const = 0;
  virtual void seek(double seconds) = 0;
  virtual void scrub(double seconds) = 0;
  virtual void togglePlayback() = 0;

 signals:
  void currentTimeChanged(double seconds);
  void isPlayingChanged(bool playing);
};

// A playhead with the clamps above and no clock: time moves only when it is
// sought, scrubbed or set. It stands in where no player is attached yet
// (tests, a session without playback), and its setters let a test play the
// part of a running clock.
class StandInPlayhead : public TimelinePlayhead {
  Q_OBJECT

 public:
  // The programme's duration is read from `store` (not owned) at each move.
  explicit StandInPlayhead(const ProjectStore& store, QObject* parent = nullptr);

  double currentTime() const override { return time_; }
  bool isPlaying() const override { return playing_; }
  void seek(double seconds) override;
  void scrub(double seconds) override;
  void togglePlayback() override;

  // Publishes `seconds` as the clock's time, unclamped (a running clock).
  void setCurrentTime(double seconds);
  void setPlaying(bool playing);

 private:
  double duration() const;

  const ProjectStore& store_;
  double time_ = 0;
  bool playing_ = false;
};
