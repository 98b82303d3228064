#pragma once
// Internal to Platform/Media: reads one audio stream of a file as float
// samples, interleaved, from a given source time on (by default the working
// format, 48 kHz stereo), and the pitch-keeping time-scaler. One owner each;
// one thread at a time.

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class AudioSourceReader {
 public:
  // The samples handed out. One channel is the mean of the source's
  // channels, so full-scale input stays within ±1; two channels play a mono
  // source at unity on both sides.
  struct Output {
    int sampleRate = 48000;
    int channels = 2;  // 1 or 2
  };

  // Opens `path` and positions at `seconds` of source time (SourceClock:
  // the file's clock, shared with its pictures; a sound that starts later
  // than `seconds` begins with silence). Null when the file or stream
  // cannot be opened.
  static std::unique_ptr<AudioSourceReader> open(const QString& path, int stream, double seconds);
  static std::unique_ptr<AudioSourceReader> open(const QString& path, int stream, double seconds,
                                                 Output output);
  ~AudioSourceReader();

  // Appends up to `frames` frames to `out`; fewer (0 at the end) when the
  // source ends.
  int read(int frames, std::vector<float>& out);

 private:
  AudioSourceReader() = default;
  bool decodeMore();  // false at the end of the stream or on an error

  std::optional<FormatContext> fc_;
  int stream_ = -1;
  Output output_;
  CodecContextPtr codec_;
  SwrContextPtr swr_;
  PacketPtr packet_;
  FramePtr frame_;
  double target_ = 0;        // source seconds of the first wanted sample
  int64_t clockStart_ = 0;   // source second 0 in the stream's time base (SourceClock)
  int64_t silence_ = 0;      // frames of silence before pending_: the sound starts later
  bool positioned_ = false;  // the samples before target_ were dropped
  bool sought_ = false;      // the demuxer was sought away from the stream's start
  bool sentAny_ = false;     // a packet of the stream reached the decoder
  bool draining_ = false;
  bool ended_ = false;
  std::vector<float> pending_;  // decoded, not yet handed out
  size_t pendingAt_ = 0;
};

// Changes duration by `tempo` (source seconds per output second) without
// changing pitch.
class TimeStretch {
 public:
  static std::unique_ptr<TimeStretch> make(double tempo);
  ~TimeStretch();

  // Feeds interleaved frames; `frames` 0 means the input has ended.
  bool push(const float* samples, int frames);
  // Appends what is ready.
  void pull(std::vector<float>& out);

 private:
  TimeStretch() = default;
  FilterGraphPtr graph_;
  struct AVFilterContext* source_ = nullptr;
  struct AVFilterContext* sink_ = nullptr;
  FramePtr frame_;
  int64_t pts_ = 0;
  bool flushed_ = false;
};
