#include "Platform/Media/SourceClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

namespace SourceClock {

namespace {

bool isMatroska(const AVFormatContext* ctx) {
  return ctx->iformat && std::strncmp(ctx->iformat->name, "matroska", 8) == 0;
}

// Samples the Opus decoder drops before the first it hands out: the
// pre-skip of the stream's "OpusHead", else the container's padding.
int64_t opusPreSkip(const AVCodecParameters* par) {
  if (par->extradata && par->extradata_size >= 19 &&
      std::memcmp(par->extradata, "OpusHead", 8) == 0)
    return AV_RL16(par->extradata + 10);
  return std::max(0, par->initial_padding);
}

// Where `stream` starts to be seen or heard, in its own time base; none
// when it does not say.
std::optional<int64_t> ownStart(const AVFormatContext* ctx, int stream) {
  if (stream < 0 || unsigned(stream) >= ctx->nb_streams) return std::nullopt;
  const AVStream* st = ctx->streams[stream];
  if (st->start_time == AV_NOPTS_VALUE) return std::nullopt;
  int64_t start = st->start_time;
  const AVCodecParameters* par = st->codecpar;
  // Matroska's block times count the codec delay (the samples the decoder
  // drops); the decoder moves its first frame's time past them.
  if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->codec_id == AV_CODEC_ID_OPUS &&
      isMatroska(ctx)) {
    const int64_t skip = opusPreSkip(par);
    if (skip > 0) start += av_rescale_q(skip, AVRational{1, 48000}, st->time_base);
  }
  return start;
}

}  // namespace

int64_t startIn(const FormatContext& fc, int stream) {
  const AVFormatContext* ctx = fc.get();
  if (fc.isImage() || stream < 0 || unsigned(stream) >= ctx->nb_streams) return 0;
  const AVRational tb = ctx->streams[stream]->time_base;
  std::optional<int64_t> best;  // in `stream`'s time base
  for (const int track : {fc.videoStream(), fc.audioStream()}) {
    const std::optional<int64_t> s = ownStart(ctx, track);
    if (!s) continue;
    const AVRational from = ctx->streams[track]->time_base;
    if (!best || av_compare_ts(*s, from, *best, tb) < 0) {
      best = track == stream ? *s : av_rescale_q(*s, from, tb);
    }
  }
  if (best) return *best;
  // Neither track gives a start: the stream read counts from its own.
  return ownStart(ctx, stream).value_or(0);
}

double secondsOf(const FormatContext& fc, int stream, int64_t pts) {
  if (pts == AV_NOPTS_VALUE) return std::numeric_limits<double>::quiet_NaN();
  const AVStream* st = fc.get()->streams[stream];
  return (double(pts) - double(startIn(fc, stream))) * av_q2d(st->time_base);
}

int64_t timestampOf(const FormatContext& fc, int stream, double seconds, Rounding rounding) {
  constexpr double kMax = 1e7;  // seconds; far past any file
  const double clamped = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kMax, kMax);
  const AVStream* st = fc.get()->streams[stream];
  const int64_t offset =
      av_rescale_q_rnd(std::llround(clamped * AV_TIME_BASE), AV_TIME_BASE_Q, st->time_base,
                       rounding == Rounding::down ? AV_ROUND_DOWN : AV_ROUND_NEAR_INF);
  if (offset == std::numeric_limits<int64_t>::min()) return startIn(fc, stream);  // broken base
  const int64_t start = startIn(fc, stream);
  int64_t sum = 0;
  if (__builtin_add_overflow(start, offset, &sum))
    return offset > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return sum;
}

}  // namespace SourceClock
