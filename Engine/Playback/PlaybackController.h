#pragma once
// The application's player of the open project. This build has no
// composition or sound yet: the controller keeps the transport state the
// agent's tools and the views read (the playhead, the playing flag and the
// programme length of the attached document) and plays nothing. The
// playback issue replaces its inside with a real player and clock.
//
// Times are timeline seconds. Main thread only.

#include <QObject>

class ProjectStore;

class PlaybackController : public QObject {
  Q_OBJECT

 public:
  // The published playhead may run this far past the programme's end.
  static constexpr double kSeekOvershoot = 30.0;
  // Toggling playback this close to the end starts again from 0.
  static constexpr double kEndTolerance = 1.0 / 60.0;

  explicit PlaybackController(QObject* parent = nullptr);

  // Follows the document of `store` (not owned; must outlive the controller).
  void attach(ProjectStore& store);
  ProjectStore* store() const { return store_; }

  // The published playhead.
  double currentTime() const { return currentTime_; }
  // Where the player itself stands: the playhead, never past `duration`.
  double playerTime() const;
  bool isPlaying() const { return isPlaying_; }
  // The programme length of the attached document; 0 without one.
  double duration() const;

  // Negative times become 0; the playhead goes at most kSeekOvershoot past
  // `duration` (the player at most to `duration`).
  void seek(double to);
  // Stops when playing; otherwise, when the programme has a length, starts
  // at normal speed, first rewinding to 0 when the playhead is within
  // kEndTolerance of the end. Does nothing on an empty programme.
  void togglePlayback();
  // Stops at the current time.
  void pause();

 signals:
  void currentTimeChanged(double seconds);
  void isPlayingChanged(bool playing);

 private:
  void setCurrentTime(double seconds);
  void setPlaying(bool playing);

  ProjectStore* store_ = nullptr;
  double currentTime_ = 0;
  bool isPlaying_ = false;
};
