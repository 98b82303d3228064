#include "Platform/Media/FfmpegLog.h"

#include "Platform/Log.h"

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// FFmpeg may hand a line over in pieces (a prefix, then the text); pieces
// are gathered per thread until the line ends.
thread_local QByteArray pending;
thread_local int printPrefix = 1;

void route(void* avcl, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  char piece[1024];
  va_list copy;
  va_copy(copy, args);
  av_log_format_line2(avcl, level, format, copy, piece, sizeof piece, &printPrefix);
  va_end(copy);
  pending += piece;
  if (!pending.endsWith('\n')) return;
  const QString text = QString::fromUtf8(pending).trimmed();
  pending.clear();
  if (!text.isEmpty()) Log::line(QStringLiteral("ffmpeg"), text);
}

}  // namespace

namespace FfmpegLog {

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    av_log_set_level(AV_LOG_ERROR);
    av_log_set_callback(&route);
  });
}

}  // namespace FfmpegLog
