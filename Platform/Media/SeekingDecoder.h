#pragma once
// Internal to Platform/Media: decodes one stream of an opened file from any
// time on, frames in presentation order. The still reader uses it for one
// picture; sequential readers (samples, previews, export) for runs of frames.
//
// Thread contract: none of its own. Like the FormatContext it reads (which
// must outlive it), it is used from one thread at a time.
//
// Seeking never trusts where the demuxer landed. Containers differ: MP4, MOV
// and Matroska seek through an index to the keyframe at or before the time;
// MPEG transport streams (and AVI or Matroska files without a usable index)
// may land on a packet that is not a keyframe, or after the last keyframe
// before the time. seek() therefore:
//   1. asks the demuxer for a position at or before the time;
//   2. drops packets until the stream's first keyframe packet, so decoding
//      always starts on a keyframe;
//   3. decodes until the first picture comes out (pictures before the
//      keyframe, which depend on the previous group, are dropped);
//   4. when there was no keyframe, or the keyframe or its first picture is
//      later than the time, asks again further back, in steps of 1 s, 2 s,
//      4 s, … before the time, until the start of the stream. From the start
//      whatever comes first is accepted: nothing earlier exists (a stream
//      with no packet flagged as a keyframe is decoded from its first
//      packet).
// Containers without presentation times (AVI) give decoding times only;
// pictures take them in increasing order, one per packet.
//
// Threads, chosen per job (unless the caller sets a count, FFmpeg's own,
// a thread per core, except where said):
//   - Sequential: frame threads, where the codec has them, else slice
//     threads (intra codecs such as ProRes slice their pictures). Frame
//     threads give the most pictures per second but hold back each picture
//     until the pipeline is full, one picture per thread.
//   - Still: two slice threads when the picture is near its keyframe, where
//     the frame pipeline's fill would cost more than it saves; frame threads
//     when a long run of pictures must be decoded to reach it (long groups).

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/MediaResult.h"

#include <cstdint>

struct AVCodec;
struct AVStream;

enum class DecodeJob {
  Still,       // one picture near a time, then the decoder is dropped
  Sequential,  // pictures one after another from a time on
};

// How the decoder threads. Automatic picks per job (see above); the others
// force one kind, for comparisons and for callers that know better.
enum class DecodeThreads { Automatic, Slice, Frame };

struct SeekingDecoderOptions {
  DecodeJob job = DecodeJob::Sequential;
  DecodeThreads threads = DecodeThreads::Automatic;
  int threadCount = 0;  // 0: FFmpeg's choice, one per core
  // Thumbnails: the codec's fast shortcuts, no loop filter, and pictures no
  // other picture refers to are skipped (kept in streams whose packets carry
  // no presentation times, whose pictures take the packets' times in turn).
  // Never for pictures that are shown or exported.
  bool draft = false;
};

struct DecodedFrame {
  FramePtr frame;        // null at the end of the stream
  int64_t pts = 0;       // best-effort presentation time, stream time base; INT64_MIN unknown
  double seconds = 0.0;  // pts in source seconds (SourceClock); NaN when unknown
};

// The decoder of a picture stream. VP8 and VP9 in Matroska/WebM may carry
// an alpha picture beside each frame (the stream's "alpha_mode" tag is 1):
// FFmpeg's own decoders ignore it, the libvpx ones return it (yuva420p), so
// those streams take libvpx when this FFmpeg has it. Null when there is no
// decoder.
const AVCodec* pictureDecoder(const AVStream* stream);

class SeekingDecoder {
 public:
  // Errors: NoFrame (no decoder for the stream, or it would not open).
  static MediaResult<SeekingDecoder> open(FormatContext& fc, int stream,
                                          const SeekingDecoderOptions& options = {});

  SeekingDecoder(SeekingDecoder&&) noexcept;
  SeekingDecoder& operator=(SeekingDecoder&&) noexcept;
  ~SeekingDecoder();

  // `seconds` of source time (SourceClock; clamped to [0, 1e7], NaN counts
  // as 0) in the stream's time base, offset by the file's start: the
  // nearest tick, for searches of the nearest picture.
  int64_t streamTime(double seconds) const;
  // The same, the tick at or before the time: where to seek for the picture
  // shown at a time. A time late in a picture must not name the next one,
  // whose keyframe a seek would land on (in intra-only footage, MJPEG,
  // DNxHD or DV, every picture is a keyframe).
  int64_t streamTimeAtOrBefore(double seconds) const;

  // Positions the decoder so that next() gives the pictures from the
  // keyframe at or before `target` (stream time base) on. Returns that
  // keyframe's picture time in seconds (NaN when unknown). For a target
  // before the first keyframe, decoding starts at the start of the stream.
  // Errors: NoFrame (nothing decodes), TimedOut, Cancelled.
  MediaResult<double> seek(int64_t target);

  // The next picture in presentation order; a null frame at the end of the
  // stream (and on every call after). Without a seek(), decoding starts
  // where the demuxer stands. Errors: TimedOut, Cancelled.
  MediaResult<DecodedFrame> next();

 private:
  struct State;
  explicit SeekingDecoder(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};
