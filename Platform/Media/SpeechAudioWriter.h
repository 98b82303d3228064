#pragma once
// The sound of a media file made small for speech-to-text: every audio
// stream of the file decoded, each turned into 16 kHz mono by libswresample
// (the mean of its channels) and the streams summed (clipped to full
// scale), then encoded with FFmpeg's native AAC encoder at 32,000 bit/s
// into an M4A file. Optionally only a time range of the file.
//
// Blocking; call it on a worker. Thread-safe (each call opens its own
// demuxer). Opens only what FormatContext allows. The output path is
// written through the "file" protocol only and replaced if it exists; on a
// failure or a cancel the caller removes it (it may hold a partial file).

#include "Platform/Cancel.h"

#include <QString>

#include <optional>

namespace SpeechAudioWriter {

inline constexpr int kSampleRate = 16000;
inline constexpr int kBitRate = 32000;

// Seconds of source; callers put both on the 1/600 grid.
struct Range {
  double start = 0;
  double duration = 0;
};

struct Result {
  enum class Status { written, noAudio, failed, cancelled };
  Status status = Status::failed;
  // For failed: one sentence naming the source file (and the output when
  // writing it failed) and the cause, e.g. 'The sound of "talk.mov" could
  // not be read: none of its 12 sound packets decoded (Invalid data found
  // when processing input).'
  QString message;
  qint64 bytes = 0;    // size of the written file (written only)
  double seconds = 0;  // seconds of sound written (written only)
};

Result write(const QString& source, const QString& output, std::optional<Range> range = {},
             const CancelFlag& cancel = {});

// The file's duration in seconds (the container's, else its longest stream)
// and the number of its audio streams; nullopt when it cannot be opened.
struct Info {
  double duration = 0;
  int audioStreams = 0;
};
std::optional<Info> probe(const QString& source);

}  // namespace SpeechAudioWriter
