#pragma once
// One decoded source picture as the compositor and the preview hand it
// around: either a decoded FFmpeg frame in its native format (YUV 4:2:0,
// BGRA, ...) shared read-only, or a picture already in the working format
// (premultiplied ARGB32). Copying a VideoFrame shares the pixels.
//
// Thread contract: immutable after creation; any thread may read it.

#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

struct AVFrame;

struct VideoFrame {
  std::shared_ptr<const AVFrame> frame;  // native picture, or null
  QImage image;                          // working-format picture, or null
  // Presentation time of the picture in its source file, seconds, when the
  // producer knows it (the "sourceSeconds" attachment).
  std::optional<double> sourceSeconds;

  bool isNull() const { return !frame && image.isNull(); }
  // The stored size: the native picture's samples, or the working picture's.
  QSize size() const;
  // The size the picture is shown at: the stored size with the native
  // picture's sample aspect ratio applied to the width (rounded, at least
  // 1), as the probe reports a track's size; size() for square pixels, an
  // unknown ratio and working pictures. Place pictures by this size.
  QSize displaySize() const;
  // Whether the native picture's format carries alpha (false for a working
  // picture, which is premultiplied and so shows over black as it is).
  bool nativeAlpha() const;

  // Takes ownership of `frame` (freed with av_frame_free).
  static VideoFrame adopt(AVFrame* frame, std::optional<double> sourceSeconds = {});
  static VideoFrame fromImage(QImage image, std::optional<double> sourceSeconds = {});
};

// The reverse-DNS key under which the source time travels with a frame.
inline constexpr const char* kSourceTimeKey = "com.qor.video.frame.sourceSeconds";
