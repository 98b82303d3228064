#pragma once
// One picture from a file near a time, fitted into a box: thumbnails,
// poster frames, previews of library items.
//
// Each request opens its own demuxer and decoder, seeks back to the keyframe
// at or before the time and decodes forward to the frame whose presentation
// time is nearest (a tie goes to the earlier frame). A time past the end
// gives the last frame; an image file gives its single picture whatever the
// time. The whole request runs under one time budget (the deadline stops
// blocking reads through FFmpeg's interrupt callback) and a cancel flag.
// HEIC/HEIF stills are read through libheif instead (HeifStill): the same
// picture, fitted the same way; the cancel flag is checked before and after
// the decode, which the library cannot interrupt.

#include "Platform/Media/MediaResult.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>

#include <qcoro/qcorotask.h>

namespace StillFrame {

struct Options {
  std::chrono::milliseconds timeout{4000};  // open, seek and decode together
  bool appliesPreferredTransform = true;    // turn the picture as the file asks
  CancelFlag cancel;                        // never raised unless the caller shares it
};

// Blocking; call it on a worker. Thread-safe. The image is Format_RGBA8888
// with straight alpha, its size fitSize(display size, box).
// Errors: those of opening a file, NoFrame (no picture stream, or nothing
// decodes), TimedOut, Cancelled.
MediaResult<QImage> frame(const QString& path, double seconds, QSize box,
                          const Options& options = {});

// frame() on the shared thread pool; resumes on the awaiting thread.
QCoro::Task<MediaResult<QImage>> frameAsync(QString path, double seconds, QSize box,
                                            Options options = {});

// `display` scaled to fit inside `box` keeping its aspect, never enlarged,
// each side at least 1. A box with a side ≤ 0 means no box (the display size,
// capped at kMaxSide on each side).
QSize fitSize(QSize display, QSize box);
inline constexpr int kMaxSide = 16384;

}  // namespace StillFrame
