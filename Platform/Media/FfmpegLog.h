#pragma once
// Where FFmpeg's own log goes. By default FFmpeg prints everything from
// "info" up to standard error: libx264's statistics after every encode, the
// stream summaries of every open. Once installed, only errors (and worse)
// are kept, and each becomes one "ffmpeg: …" line through Log.
//
// install() is idempotent and thread-safe; the readers and the writer call
// it before their first FFmpeg call, so no FFmpeg output escapes it.

namespace FfmpegLog {

void install();

}  // namespace FfmpegLog
