#pragma once
// Writes a movie file: one optional video input (pictures as QImage, any
// format QImage converts to RGBA) and one optional audio input (working
// samples: 48 kHz stereo float interleaved).
//
// Containers: "mp4", "mov" and "m4a" (the iPod flavour of MP4, sound only).
// Video codecs: H.264 and HEVC (yuv420p), ProRes 422 (yuv422p10), ProRes
// 4444 with alpha (yuva444p10, 16-bit alpha: what a picture leaves
// transparent stays transparent; the colour channels are stored as given,
// so premultiplied pictures stay premultiplied). Audio
// codecs: AAC, and 16-bit PCM (MOV only). The file ends at the time given
// to finish(): the last picture lasts until then (exactly without B-frames,
// maxBFrames 0; with them within the reordering delay).
//
// Colour (the media layer's one rule, SwsColour.h): pictures are converted
// to Y'CbCr with the BT.709 matrix from 720 lines up and BT.601 below (or
// the matrix the settings name), limited range, and the stream's colour space, primaries, transfer
// and range tags name exactly that. Decoded Y'CbCr frames are read by the same rule as the preview
// reads them (their tags; untagged by their height), and go out unconverted only when that reading
// equals the stream's tags.
//
// Thread contract: one thread drives a writer. append calls block while the
// encoder works (that is the backpressure); the encoder's own threads are
// the only background work.

#include "Platform/Media/MediaResult.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/VideoFrame.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

enum class MovieContainer { mp4, mov, m4a };
enum class VideoCodec { h264, hevc, prores, prores4444 };
enum class AudioCodec { aac, pcm };

struct MovieVideoSettings {
  // The leading fields in order, so existing brace forms keep their meaning.
  MovieVideoSettings(VideoCodec codec = VideoCodec::h264, int width = 0, int height = 0,
                     int32_t timescale = 600, int maxBFrames = -1)
      : codec(codec), width(width), height(height), timescale(timescale), maxBFrames(maxBFrames) {}

  VideoCodec codec = VideoCodec::h264;
  int width = 0;
  int height = 0;
  int32_t timescale = 600;  // of the presentation times handed to appendVideo
  int maxBFrames = -1;      // -1: the encoder's default
  // x264/x265 speed preset ("medium", "veryfast"); empty: the encoder's.
  QString preset;
  int crf = -1;  // x264/x265 constant rate factor; -1: the encoder's default
  // Encoder threads; 0: automatic (x264: a thread and a half per processor
  // the writing thread may run on; the others: one per processor).
  int threads = 2;
  // Pictures a second of a constant-rate stream (encoder level and rate
  // control); 0: unknown, taken from the timescale.
  double frameRate = 0;
  // Average bits per second (x264/x265 rate control); 0: the encoder's own.
  qint64 bitRate = 0;
  // At most this many pictures from one key picture to the next; 0: the
  // encoder's own.
  int keyframeInterval = 0;
  // x264/x265 tuning ("fastdecode"); ProRes profile ("proxy"); empty: none,
  // and ProRes 422.
  QString tune;
  QString profile;
  // ProRes: one fixed quantiser for every slice, 1 the finest (the encoder
  // skips its search for the profile's bit rate, a third of the time at
  // the same quality for clean pictures); 0: that search.
  int quantizer = 0;
  // MOV: the track's own timescale; 0: the muxer's choice (the timescale
  // doubled until it reaches 10000).
  int32_t trackTimescale = 0;
  // The Y'CbCr matrix the pictures are written with and the stream tagged
  // with (SWS_CS_*); -1: by the height, BT.709 from 720 lines up, else
  // BT.601 (exports). Proxies keep their source's.
  int matrix = -1;
};

struct MovieAudioSettings {
  AudioCodec codec = AudioCodec::aac;
  int bitRate = 192000;  // AAC
};

struct MovieWriterSettings {
  MovieContainer container = MovieContainer::mp4;
  std::optional<MovieVideoSettings> video;
  std::optional<MovieAudioSettings> audio;
};

class MovieWriter {
 public:
  // Opens `path` for writing (replacing it). Errors: Failed with the reason.
  static MediaResult<std::unique_ptr<MovieWriter>> create(const QString& path,
                                                          const MovieWriterSettings& settings);
  ~MovieWriter();

  // Pictures in increasing presentation time; scaled to the set size.
  MediaResult<bool> appendVideo(const QImage& picture, const MediaTime& presentationTime);
  // The same for a decoded or composed frame: a native FFmpeg frame is
  // converted from its own format (no RGB round trip), a working-format
  // picture read in place.
  MediaResult<bool> appendVideo(const VideoFrame& frame, const MediaTime& presentationTime);
  // Interleaved stereo frames, following on from the previous call.
  MediaResult<bool> appendAudio(const float* samples, int frames);
  // One picture as swscale reads it (internal; public for the helpers).
  struct SourcePicture {
    int format = -1;  // AVPixelFormat
    int width = 0, height = 0;
    const uint8_t* data[4] = {};
    int linesize[4] = {};
    bool fullRange = false;
    int matrix = -1;  // SWS_CS_*; -1: the output's
  };

  // `frame` converted to what the encoder of `settings` takes (its pixel
  // format and size, the stream's colour): for the compositor's lanes, so
  // append then only hands the picture over. The frame itself when it needs
  // nothing or cannot be converted. Any thread.
  static VideoFrame toEncoderFormat(const VideoFrame& frame, const MovieVideoSettings& settings);

  // Flushes the encoders and writes the index. The movie lasts until
  // `endTime` when that is later than the last picture's time.
  MediaResult<bool> finish(const MediaTime& endTime);

 private:
  struct Impl;
  explicit MovieWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
