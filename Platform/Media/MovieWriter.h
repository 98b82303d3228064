#pragma once
// Writes a movie file: one optional video input (pictures as QImage, any
// format QImage converts to RGBA) and one optional audio input (working
// samples: 48 kHz stereo float interleaved).
//
// Containers: "mp4", "mov" and "m4a" (the iPod flavour of MP4, sound only).
// Video codecs: H.264 and HEVC (yuv420p), ProRes 422 (yuv422p10). Audio
// codecs: AAC, and 16-bit PCM (MOV only). The file ends at the time given
// to finish(): the last picture lasts until then (exactly without B-frames,
// maxBFrames 0; with them within the reordering delay).
//
// Thread contract: one thread drives a writer. append calls block while the
// encoder works (that is the backpressure); nothing runs in the background.

#include "Platform/Media/MediaResult.h"
#include "Platform/Media/MediaTime.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

enum class MovieContainer { mp4, mov, m4a };
enum class VideoCodec { h264, hevc, prores };
enum class AudioCodec { aac, pcm };

struct MovieVideoSettings {
  VideoCodec codec = VideoCodec::h264;
  int width = 0;
  int height = 0;
  int32_t timescale = 600;  // of the presentation times handed to appendVideo
  int maxBFrames = -1;      // -1: the encoder's default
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
  // Interleaved stereo frames, following on from the previous call.
  MediaResult<bool> appendAudio(const float* samples, int frames);
  // Flushes the encoders and writes the index. The movie lasts until
  // `endTime` when that is later than the last picture's time.
  MediaResult<bool> finish(const MediaTime& endTime);

 private:
  struct Impl;
  explicit MovieWriter(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
