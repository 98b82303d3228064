#pragma once
// Small pictures of one file at a series of times, for thumbnail strips:
// the file is opened once and each picture is decoded near its time,
// upright (the stream's display matrix applied) and fitted into a box.
//
// A picture is taken anywhere within ±tolerance of its time: the first
// picture at or after time − tolerance that the decoder reaches (after a
// seek, that is the keyframe at or before the time when it lies in the
// window), or the one just before the window when that is nearer the time
// (sparse pictures); past the end, the last picture. Times asked in
// increasing order decode forward through the stream, seeking only when a
// keyframe lies between the last picture and the next window, so a strip of
// times costs about one pass over the part of the file it spans.
//
// Blocking; used from one thread at a time (like the decoder it holds).
// Each call gets a fresh time budget and checks the cancel flag.

#include "Platform/Cancel.h"
#include "Platform/Media/MediaResult.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>

class ThumbnailReader {
 public:
  struct Options {
    std::chrono::milliseconds budget{4000};  // the open, and each picture
    CancelFlag cancel;
  };

  // Errors: those of opening a file, NoFrame (no picture stream or no
  // decoder for it).
  static MediaResult<ThumbnailReader> open(const QString& path);
  static MediaResult<ThumbnailReader> open(const QString& path, const Options& options);

  ThumbnailReader(ThumbnailReader&&) noexcept;
  ThumbnailReader& operator=(ThumbnailReader&&) noexcept;
  ~ThumbnailReader();

  // The picture near `seconds` (source seconds from the stream's start),
  // Format_RGBA8888, fitted into `box` keeping its aspect, never enlarged.
  // Errors: NoFrame (nothing decodes there), TimedOut, Cancelled.
  MediaResult<QImage> frame(double seconds, double tolerance, QSize box);
  // The presentation time (source seconds) of the picture the last
  // successful frame() returned; NaN before one, or when the file does not
  // time its pictures.
  double lastSeconds() const;

 private:
  struct State;
  explicit ThumbnailReader(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};
