#pragma once
// Exact pictures of one video file at increasing times, for measuring: the
// file is opened once and read forward (an exact-mode ThumbnailReader
// underneath, seeking only across keyframes), each picture upright and
// scaled, aspect kept, so that its longer side is at most `maxSide`.
//
// A time gives the picture on screen at that time: the latest presentation
// time at or before it (before the first picture the first, past the end
// the last). Asking the middle of a frame interval therefore gets that
// frame exactly. Each answer carries the picture's own presentation time,
// which is the time to record, not the time asked.
//
// Times are meant to increase; a time behind the last answer is still
// answered exactly, at the cost of a seek.
//
// Thread contract: none of its own; blocking, used from one thread at a
// time; may move between threads between calls. Never on the main thread.

#include "Platform/Cancel.h"
#include "Platform/Media/MediaResult.h"

#include <QImage>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ThumbnailReader;

class FrameGrabber {
 public:
  struct Grab {
    QImage image;        // Format_RGBA8888, upright
    double seconds = 0;  // the picture's presentation time (source seconds)
  };
  struct Passing {
    Grab picture;
    bool follows = false;  // the next picture after the one given before it
  };

  struct Options {
    int maxSide = 0;  // the longer side at most this many pixels, never enlarged; ≤ 0: display size
    std::chrono::milliseconds budget{4000};  // the open, and each picture
    CancelFlag cancel;
    bool quickScale = false;  // ThumbnailReader::Options::quickScale
    // Every picture decoded, as ThumbnailReader::Options::everyPicture, its
    // longer side at most `everyPictureSide`; `follows` false after a seek.
    std::function<void(const Passing&)> everyPicture;
    int everyPictureSide = 0;
    double decodeOnThrough = 0;  // ThumbnailReader::Options::decodeOnThrough
  };

  // Errors: those of opening a file, NoFrame (no picture stream or no
  // decoder for it).
  static MediaResult<FrameGrabber> open(const QString& path);
  static MediaResult<FrameGrabber> open(const QString& path, const Options& options);

  FrameGrabber(FrameGrabber&&) noexcept;
  FrameGrabber& operator=(FrameGrabber&&) noexcept;
  ~FrameGrabber();

  // The picture shown at `seconds` (source seconds from the stream's start).
  // A file that does not time its pictures answers with the asked time.
  // Errors: NoFrame (nothing decodes there), TimedOut, Cancelled.
  MediaResult<Grab> frame(double seconds);
  // The same at its own size bound (as Options::maxSide) instead of the
  // reader's: one pass over a file can serve readers of several sizes, each
  // picture converted from the one decoded.
  MediaResult<Grab> frame(double seconds, int maxSide);

  // How often the reader seeked, the first positioning included.
  int seekCount() const;

 private:
  FrameGrabber(std::unique_ptr<ThumbnailReader> reader, int maxSide);
  std::unique_ptr<ThumbnailReader> reader_;
  int maxSide_ = 0;
};
