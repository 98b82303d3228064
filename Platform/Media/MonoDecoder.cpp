#include "Platform/Media/MonoDecoder.h"

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/SourceClock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace MonoDecoder {

namespace {

constexpr std::chrono::milliseconds kReadBudget{10000};

QString describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// Mono at `rate` as the mean of the input channels.
SwrContextPtr monoResampler(const AVCodecContext* codec, int rate) {
  AVChannelLayout out{};
  av_channel_layout_default(&out, 1);
  AVChannelLayout in{};
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&in, &codec->ch_layout);
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, rate, &in, codec->sample_fmt,
                                       codec->sample_rate, 0, nullptr);
  SwrContextPtr swr(raw);
  if (made >= 0 && swr && in.nb_channels > 1) {
    std::vector<double> matrix(size_t(in.nb_channels), 1.0 / in.nb_channels);
    swr_set_matrix(swr.get(), matrix.data(), in.nb_channels);
  }
  av_channel_layout_uninit(&in);
  if (made < 0 || !swr || swr_init(swr.get()) < 0) return nullptr;
  return swr;
}

std::optional<double> durationOf(const AVFormatContext* ctx, const AVStream* st) {
  double seconds = NAN;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    seconds = double(st->duration) * av_q2d(st->time_base);
  else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    seconds = double(ctx->duration) / AV_TIME_BASE;
  if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
  return seconds;
}

}  // namespace

Result decode(const QString& path, int sampleRate, const Sink& sink, const CancelFlag& cancel) {
  Result result;
  if (sampleRate <= 0) {
    result.status = Status::failed;
    result.error = QStringLiteral("invalid sample rate");
    return result;
  }
  auto opened = FormatContext::open(path, {kReadBudget, cancel});
  if (!opened) {
    result.status = Status::unreadable;
    result.error = opened.error().message;
    return result;
  }
  FormatContext fc = opened.take();
  AVFormatContext* ctx = fc.get();
  const int stream = fc.audioStream();
  if (stream < 0) {
    result.status = Status::noAudio;
    return result;
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* st = ctx->streams[stream];
  result.durationHint = durationOf(ctx, st);

  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  CodecContextPtr codec(decoder ? avcodec_alloc_context3(decoder) : nullptr);
  int code = 0;
  if (!codec) {
    result.error = QStringLiteral("no decoder for this audio");
    return result;
  }
  // Frame times move past the samples the decoder drops at the start.
  if ((code = avcodec_parameters_to_context(codec.get(), st->codecpar)) >= 0)
    codec->pkt_timebase = st->time_base;
  if (code < 0 || (code = avcodec_open2(codec.get(), decoder, nullptr)) < 0) {
    result.error = describe(code);
    return result;
  }
  SwrContextPtr swr = monoResampler(codec.get(), sampleRate);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!swr || !packet || !frame) {
    result.error = QStringLiteral("resampler");
    return result;
  }
  if (sink.opened) sink.opened(result.durationHint);

  std::vector<float> out;
  // Hands `made` converted samples to the sink; false when it asks to stop.
  auto deliver = [&](int made) {
    if (made <= 0) return true;
    result.samples += made;
    return sink.samples(out.data(), size_t(made));
  };
  // Converts one decoded frame (or flushes the resampler with null input).
  auto convert = [&](const AVFrame* in) {
    const int inCount = in ? in->nb_samples : 0;
    const int64_t cap = av_rescale_rnd(swr_get_delay(swr.get(), codec->sample_rate) + inCount,
                                       sampleRate, codec->sample_rate, AV_ROUND_UP) +
                        16;
    out.resize(size_t(cap));
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    return swr_convert(swr.get(), planes, int(cap),
                       in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inCount);
  };

  // A sound that starts after source second 0 (SourceClock) is preceded by
  // that much silence, so sample n lies at n / sampleRate source seconds.
  bool leadGiven = false;
  auto lead = [&](const AVFrame* first) {
    leadGiven = true;
    if (first->best_effort_timestamp == AV_NOPTS_VALUE) return true;
    const double at = SourceClock::secondsOf(fc, stream, first->best_effort_timestamp);
    int64_t gap = std::isfinite(at) ? std::llround(at * sampleRate) : 0;
    while (gap > 0) {
      const int64_t n = std::min<int64_t>(gap, 4096);
      out.assign(size_t(n), 0.0f);
      if (!deliver(int(n))) return false;
      gap -= n;
    }
    return true;
  };

  bool draining = false;
  for (;;) {
    if (cancel.isCancelled()) {
      result.status = Status::stopped;
      return result;
    }
    fc.deadline().restart(kReadBudget);
    const int got = avcodec_receive_frame(codec.get(), frame.get());
    if (got == 0) {
      if (!leadGiven && !lead(frame.get())) {
        av_frame_unref(frame.get());
        result.status = Status::stopped;
        return result;
      }
      const int made = convert(frame.get());
      av_frame_unref(frame.get());
      if (!deliver(made)) {
        result.status = Status::stopped;
        return result;
      }
      continue;
    }
    if (got == AVERROR_EOF) break;
    if (got != AVERROR(EAGAIN)) {
      result.error = describe(got);
      return result;
    }
    if (draining) break;
    const int read = av_read_frame(ctx, packet.get());
    if (read == AVERROR_EOF) {
      draining = true;
      avcodec_send_packet(codec.get(), nullptr);
      continue;
    }
    if (read < 0) {
      result.error =
          fc.deadline().shouldStop() ? fc.failure(MediaErrorKind::Failed).message : describe(read);
      return result;
    }
    if (packet->stream_index == stream) {
      const int sent = avcodec_send_packet(codec.get(), packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
        av_packet_unref(packet.get());
        result.error = describe(sent);
        return result;
      }
    }
    av_packet_unref(packet.get());
  }
  // What the resampler still holds.
  for (;;) {
    const int made = convert(nullptr);
    if (made <= 0) break;
    if (!deliver(made)) {
      result.status = Status::stopped;
      return result;
    }
  }
  result.status = Status::completed;
  return result;
}

}  // namespace MonoDecoder
