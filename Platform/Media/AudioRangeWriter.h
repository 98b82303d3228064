#pragma once
// Sound files cut from other sound files, for the voice tools: an excerpt
// (a time range of a file's sound) and a blend of an untouched recording
// with its cleaned voice. Both decode through AudioSourceReader as 48 kHz
// stereo float and encode through MovieWriter as M4A (the iPod muxer,
// FFmpeg's native AAC at 128,000 bit/s, so 16,000 bytes a second).
//
// Each writes to a temporary name beside `output` and renames it over
// `output` in one step once the file is complete: a reader never finds a
// part-written file under the final name, and a failure or a cancel leaves
// nothing behind (the temporary file is removed).
//
// Blocking; call it on a worker. Thread-safe (each call opens its own
// readers and writer).

#include "Platform/Cancel.h"

#include <QString>

namespace AudioRangeWriter {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kBitRate = 128000;

struct Result {
  enum class Status { written, noAudio, failed, cancelled };
  Status status = Status::failed;
  // For failed: one sentence naming the file and the cause.
  QString message;
  bool unwritable = false;  // failed: writing the output failed, not reading
  qint64 bytes = 0;         // size of the written file (written only)
  qint64 frames = 0;        // sample frames written at kSampleRate (written only)
  double seconds() const { return double(frames) / kSampleRate; }
};

// `duration` seconds of the first audio stream of `source` from `start`
// (both source seconds; a start below 0 reads from 0). The file is shorter
// when the source ends first; noAudio when `source` has no sound stream,
// failed when nothing of the range could be decoded.
Result excerpt(const QString& source, double start, double duration, const QString& output,
               const CancelFlag& cancel = {});

// (1 − strength) · the untouched recording + strength · the clean voice,
// sample by sample, no normalisation and no clipping beyond what AAC does.
// The recording is read from `originalStart` for `duration` seconds, the
// clean voice from 0 for at most `duration`; the file lasts as long as the
// longer of the two reads. failed when either file cannot be opened.
struct Blend {
  QString original;
  double originalStart = 0;
  double duration = 0;
  QString clean;
  double strength = 1;
};
Result blend(const Blend& blend, const QString& output, const CancelFlag& cancel = {});

}  // namespace AudioRangeWriter
