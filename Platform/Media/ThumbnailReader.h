#pragma once
// Pictures of one file at a series of times, the file opened once: small
// ones for thumbnail strips, and (exact mode) export-grade ones, each
// upright (the stream's display matrix applied) and fitted into a box.
//
// Thumbnails: a picture is taken anywhere within ±tolerance of its time:
// the first picture at or after time − tolerance that the decoder reaches
// (after a seek, that is the keyframe at or before the time when it lies in
// the window), or the one just before the window when that is nearer the
// time (sparse pictures); past the end, the last picture. The decoder takes
// the codec's shortcuts (no loop filter, unreferenced pictures skipped).
//
// Exact mode: the full decoder, no shortcuts, and each time gives exactly
// the picture StillFrame::frame gives for it: the one whose presentation
// time is nearest (the time lies in its span, reckoned from the midpoints
// to its neighbours; a tie goes to the earlier picture), before the first
// picture the first, past the end the last. The tolerance is not used.
// With ExactPick::Shown the span is the time the picture is on screen
// instead, from its own presentation time to the next picture's: the
// latest picture at or before the time (what a player shows then; asking
// the middle of a frame interval gets that frame whatever the rounding of
// times in the stream's time base).
// The latest few pictures decoded are kept, so a time a little behind the
// last one (frames composed out of order on several threads) is answered
// without going back.
//
// In both modes times asked in increasing order decode forward through the
// stream, seeking only when a keyframe lies between the last picture and
// the next time (or the time goes back past what is kept), so a run of times
// costs about one pass over the part of the file it spans.
//
// Thread contract: none of its own; blocking, used from one thread at a
// time (like the decoder it holds); may move between threads between calls.
// Each call gets a fresh time budget and checks the cancel flag.

#include "Platform/Cancel.h"
#include "Platform/Media/MediaResult.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class ThumbnailReader {
 public:
  // Which picture an exact time gives (see above).
  enum class ExactPick {
    Nearest,  // the nearest presentation time, as a fresh still read
    Shown,    // the latest presentation time at or before the time
  };
  struct Options {
    std::chrono::milliseconds budget{4000};  // the open, and each picture
    CancelFlag cancel;
    bool exact = false;  // export-grade pictures (see above)
    ExactPick pick = ExactPick::Nearest;
    // Exact mode: the cheaper conversion of FrameConverter (bilinear, chroma
    // not interpolated), for pictures read to be measured, not shown. The
    // pictures chosen are the same; their pixels differ by a few levels.
    bool quickScale = false;
    // Exact mode: every picture decoded, in presentation order, fitted into
    // `everyPictureBox` by FrameConverter's glance scaling, goes to
    // `everyPicture` as it is decoded (on the reading thread, inside
    // frame()): the pictures between the times asked as well as those
    // answering. Pictures without a time are not given.
    struct Passing {
      double seconds = 0;  // its presentation time
      QImage image;
      bool follows = false;  // the next picture after the one given before it (no seek between)
    };
    std::function<void(const Passing&)> everyPicture;
    QSize everyPictureBox;
    // Exact mode: a time at most this many seconds past the latest picture
    // is reached by decoding on, over any keyframe, instead of a seek past
    // the pictures between (0: a seek whenever a keyframe lies between).
    double decodeOnThrough = 0;
  };

  // Errors: those of opening a file, NoFrame (no picture stream or no
  // decoder for it).
  static MediaResult<ThumbnailReader> open(const QString& path);
  static MediaResult<ThumbnailReader> open(const QString& path, const Options& options);

  ThumbnailReader(ThumbnailReader&&) noexcept;
  ThumbnailReader& operator=(ThumbnailReader&&) noexcept;
  ~ThumbnailReader();

  // The picture near `seconds` (source seconds from the stream's start),
  // Format_RGBA8888, fitted into `box` keeping its aspect, never enlarged
  // (a box with a side ≤ 0: the display size, as StillFrame::fitSize).
  // Errors: NoFrame (nothing decodes there), TimedOut, Cancelled.
  MediaResult<QImage> frame(double seconds, double tolerance, QSize box);
  // The presentation time (source seconds) of the picture the last
  // successful frame() returned; NaN before one, or when the file does not
  // time its pictures.
  double lastSeconds() const;

  // How often the decoder was positioned by a seek, the first positioning
  // included: a run of increasing times within one group of pictures is 1.
  int seekCount() const;
  // Exact mode: the source times a frame() answers from the pictures it
  // keeps or by decoding on from where it stands, without a seek: those in
  // [from, to). Empty (from = to = 0) before the first picture, after a
  // seek that failed, and in the thumbnail mode. Cheap (no decoding); for
  // choosing among several readers of one file.
  struct Reach {
    double from = 0;
    double to = 0;
    double last = 0;  // the time of the latest picture decoded
    bool contains(double seconds) const { return seconds >= from && seconds < to; }
  };
  Reach reach() const;

 private:
  struct State;
  explicit ThumbnailReader(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};
