#pragma once
// A file's sound as mono 32-bit float samples at a chosen rate, handed out
// in file order chunk by chunk while it is decoded (no whole-file buffer):
// the first audio stream, resampled with libswresample, the channels mixed
// to their mean so full-scale input stays within ±1.
//
// Outcomes:
// - completed: the stream was read to its end;
// - stopped: the sink asked to stop, or the cancel flag was raised;
// - failed: reading or decoding failed; `samples` tells how many were
//   handed out before (callers keep a partial read when it is not 0);
// - noAudio: the file opened but holds no audio stream;
// - unreadable: the file could not be opened as media (missing, not a
//   regular file, not media, timed out).
// `error` carries FFmpeg's or the opener's description for failed and
// unreadable; it is empty otherwise.
//
// Blocking; call it on a worker. Thread-safe (each call opens its own
// demuxer). Opens only what FormatContext allows.

#include "Platform/Cancel.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace MonoDecoder {

enum class Status { completed, stopped, failed, noAudio, unreadable };

struct Result {
  Status status = Status::failed;
  QString error;
  qint64 samples = 0;                  // handed to the sink
  std::optional<double> durationHint;  // the stream's or file's duration, seconds, when finite
};

struct Sink {
  // Called once before the first chunk with the duration the file states
  // (nothing when it states none or a non-finite one): a size hint only.
  std::function<void(std::optional<double> seconds)> opened;
  // The next samples in file order; false stops the read.
  std::function<bool(const float* samples, size_t count)> samples;
};

Result decode(const QString& path, int sampleRate, const Sink& sink, const CancelFlag& cancel = {});

}  // namespace MonoDecoder
