#pragma once
// Internal to Platform/Media: the one way media code opens a file for
// demuxing. Used by the probe, the still-frame reader and every later reader.
//
// Safety, for paths that come from project files, drops and agents:
// - the path must pass openLocalFile (a regular local file, readable,
//   opened without blocking and judged on the open descriptor); the header
//   check and FFmpeg read that descriptor's file, never the path again;
// - only the "file" protocol is allowed, so nested opens cannot reach the
//   network, pipes or other protocols;
// - only a whitelist of media demuxers (see FormatOpen.cpp) may claim the
//   file: no playlists, concat scripts or other formats that open further
//   files;
// - image2 reads the name as one file (pattern_type "none"): never a
//   numbered sequence or a glob;
// - DPX, OpenEXR and animated WebP are refused by their first bytes with a
//   sentence saying qor does not take that kind of file;
// - an IoDeadline answers FFmpeg's interrupt callback, which FFmpeg checks
//   around every read, and readers check it per packet, so a hostile or
//   broken file cannot keep a worker past its budget.

#include "Platform/Media/AffineTransform.h"
#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/LocalFile.h"
#include "Platform/Media/MediaResult.h"

#include <QSize>

#include <chrono>
#include <cstdint>
#include <memory>

// An FFmpeg display matrix (nine int32, 16.16 and 2.30 fixed point) as an
// orientation: rotation and mirroring only, scale removed, translated so the
// turned `natural` rectangle starts at (0, 0). Identity when degenerate.
AffineTransform transformFromDisplayMatrix(const int32_t* matrix, QSize natural);

// Time budget plus cancel flag. Thread-safe.
class IoDeadline {
 public:
  IoDeadline(std::chrono::milliseconds budget, CancelFlag cancel);

  bool cancelled() const { return cancel_.isCancelled(); }
  bool expired() const { return std::chrono::steady_clock::now() >= end_; }
  bool shouldStop() const { return cancelled() || expired(); }
  // A new budget from now, for a long-lived reader before each batch of
  // reads. Same thread as the reads.
  void restart(std::chrono::milliseconds budget) {
    end_ = std::chrono::steady_clock::now() + budget;
  }

  // For AVIOInterruptCB: `opaque` is an IoDeadline*; nonzero stops FFmpeg.
  static int interruptCallback(void* opaque);

 private:
  std::chrono::steady_clock::time_point end_;
  CancelFlag cancel_;
};

struct FormatOpenOptions {
  std::chrono::milliseconds budget{10000};  // for the open and the stream-info read
  CancelFlag cancel;                        // never raised unless the caller shares it
};

// An opened, stream-info-read demuxer. Move-only; the deadline outlives the
// context that points at it. Used from one thread at a time.
class FormatContext {
 public:
  // Errors: those of checkLocalFile, NotMedia, TimedOut, Cancelled.
  static MediaResult<FormatContext> open(const QString& path, const FormatOpenOptions& options);

  FormatContext(FormatContext&&) noexcept = default;
  FormatContext& operator=(FormatContext&&) noexcept = default;

  AVFormatContext* get() const { return ctx_.get(); }
  const LocalFile& file() const { return file_; }
  IoDeadline& deadline() { return *deadline_; }

  // Cancelled or TimedOut when the deadline stopped the work, else `otherwise`.
  MediaError failure(MediaErrorKind otherwise) const;

  // Read by a still-image demuxer (PNG, JPEG, WebP, BMP, TIFF, GIF).
  bool isImage() const;
  // The first video stream that is not an attached picture (cover art), or -1.
  int videoStream() const;
  // The first audio stream, or -1.
  int audioStream() const;
  // The picture stream to decode: videoStream(), or for an image its first
  // video stream; -1 when there is none.
  int pictureStream() const;

  // Stored picture size with the sample aspect ratio applied to the width
  // (so pixels are square); empty when unknown.
  QSize naturalSize(int stream) const;
  // Gives a picture decoded from `stream` the sample aspect ratio that
  // naturalSize() applies (the container's, else the codec's), so that the
  // frame's display size is the track's; a stream with none leaves the
  // decoder's own. Call it before the frame is shared.
  void applySampleAspect(int stream, AVFrame* frame) const;
  // Orientation from the stream's display matrix: rotation and mirroring
  // only (scale removed), translated so the turned picture starts at (0, 0).
  // Identity when the stream has no usable matrix.
  AffineTransform preferredTransform(int stream) const;
  bool hasDisplayMatrix(int stream) const;

 private:
  FormatContext() = default;

  LocalFile file_;
  std::unique_ptr<OpenLocalFile> opened_;  // outlives ctx_, which reads through it
  std::unique_ptr<IoDeadline> deadline_;
  FormatContextPtr ctx_;
};
