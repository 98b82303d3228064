#pragma once
// Timeline geometry in points, built by the timeline view from the editor
// state and the document.
//
// x = seconds × pps from the content's left edge. Lanes run from the top:
// video tracks from the highest index down to 0, then audio tracks from 0
// up. A video lane is 44 × trackScale high, an audio lane 22 × trackScale;
// each lane is followed by 2 points of spacing, except the last one. The
// spacing below a lane belongs to that lane's row.

#include <QtGlobal>

#include <optional>

struct TimelineMetrics {
  static constexpr qreal kVideoLaneHeight = 44;  // at trackScale 1
  static constexpr qreal kAudioLaneHeight = 22;
  static constexpr qreal kLaneSpacing = 2;

  // A lane of the timeline: a video or audio track index.
  struct Lane {
    enum class Kind { video, audio };
    Kind kind = Kind::video;
    int track = 0;
    static Lane video(int track) { return {Kind::video, track}; }
    static Lane audio(int track) { return {Kind::audio, track}; }
    bool operator==(const Lane&) const = default;
  };

  qreal pps = 24;  // horizontal zoom, points per second
  qreal trackScale = 1;
  int videoTrackCount = 0;
  int audioTrackCount = 0;
  double totalDuration = 0;  // the timeline's length, seconds

  bool operator==(const TimelineMetrics&) const = default;

  qreal x(double seconds) const { return seconds * pps; }
  double seconds(qreal x) const { return x / pps; }

  qreal videoLaneHeight() const { return kVideoLaneHeight * trackScale; }
  qreal audioLaneHeight() const { return kAudioLaneHeight * trackScale; }
  qreal videoPitch() const { return videoLaneHeight() + kLaneSpacing; }
  qreal audioPitch() const { return audioLaneHeight() + kLaneSpacing; }

  // Top edge of a lane, from the top of the lanes.
  qreal videoTrackTop(int track) const { return (videoTrackCount - 1 - track) * videoPitch(); }
  qreal audioTrackTop(int track) const {
    return videoTrackCount * videoPitch() + track * audioPitch();
  }
  qreal laneTop(const Lane& lane) const;

  // All lanes with the spacing between them (none after the last); 0 with no lanes.
  qreal totalHeight() const;

  // The lane whose row holds y (points from the top of the lanes); none for
  // a y above, below or not a number.
  std::optional<Lane> lane(qreal y) const;
};
