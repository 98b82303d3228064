#pragma once
// Decodes the pictures of one file's video track for a decoded-frame stream,
// on two independent lanes: `forward` follows the playhead, `backward` fills
// windows before it. Each lane has its own demuxer and decoder, so a
// backward window never loses the forward run's place.
//
// A lane is positioned with seek() at the sync picture at or before a time
// and then yields pictures in presentation order with next(). Times are
// seconds on the track's timeline (from the stream's start; the demuxer
// applies edit lists, so the media and track timelines coincide).
//
// Deadline: every open, seek and next() runs under a read budget enforced
// by the demuxer's interrupt callback. A lane whose read runs past it
// fails, and timedOut() reports it: the owner then treats the decoder as
// broken and drops the file's shared asset, so the next decoder starts
// from a fresh open.
//
// A still image's one-picture track (AssetTrack::onePicture) has no stream
// to demux: its picture is read once, turned, through the still-picture
// reader, and every seek of either lane hands out that same picture again
// without decoding: one picture at 0 s whose duration has no end (+inf),
// then the end.
//
// Thread contract: one thread at a time (the owning stream's worker). The
// pictures handed out are immutable and may travel to any thread.

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/VideoFrame.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class SampleDecoder {
 public:
  enum class Lane { forward = 0, backward = 1 };

  struct Options {
    std::chrono::milliseconds readBudget{4000};  // per open, seek or picture
    int threads = 0;                             // decoder threads; 0: min(4, cores)
  };

  struct Picture {
    double seconds = 0;   // presentation time on the track
    double duration = 0;  // seconds; 0 when the file does not say
    VideoFrame frame;     // carries `seconds` as its source time
  };

  enum class Status { picture, end, failed };
  struct Result {
    Status status = Status::failed;
    Picture picture;  // set when status is `picture`
  };

  // `stream` is the file's video stream index. Opens nothing yet.
  SampleDecoder(QString path, int stream, Options options);
  SampleDecoder(QString path, int stream) : SampleDecoder(std::move(path), stream, Options{}) {}
  // The track the asset gave (its stream, or a still image's one picture).
  SampleDecoder(QString path, const AssetTrack& track, Options options);
  SampleDecoder(QString path, const AssetTrack& track)
      : SampleDecoder(std::move(path), track, Options{}) {}
  ~SampleDecoder();
  SampleDecoder(const SampleDecoder&) = delete;
  SampleDecoder& operator=(const SampleDecoder&) = delete;

  // Puts `lane` at the sync picture at or before `seconds` (clamped to ≥ 0)
  // and returns that picture's time; none when the lane cannot open or
  // seek (the decoder is then broken).
  std::optional<double> seek(Lane lane, double seconds);
  // The lane's next picture in presentation order, `end` after the last,
  // `failed` when the lane is not positioned or reading failed. Damaged
  // single pictures are skipped inside.
  Result next(Lane lane);

  // Tears both lanes down; a later seek() opens them anew.
  void invalidate();
  // A read of this decoder ran past its budget.
  bool timedOut() const { return timedOut_.load(); }

  // The picture's size in bytes as the cache counts it.
  static qint64 byteSize(const VideoFrame& frame);

 private:
  struct LaneState;
  LaneState* lane(Lane l);

  QString path_;
  int stream_;
  Options options_;
  std::unique_ptr<LaneState> lanes_[2];
  // A one-picture track: the picture, read at the first seek, and where
  // each lane stands (0 not positioned, 1 the picture is next, 2 at the end).
  bool onePicture_ = false;
  VideoFrame picture_;
  int pictureLane_[2] = {0, 0};
  std::atomic<bool> timedOut_{false};
};
