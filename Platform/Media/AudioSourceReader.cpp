#include "Platform/Media/AudioSourceReader.h"

#include "Platform/Media/AudioRender.h"
#include "Platform/Media/SourceClock.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include "Platform/Media/FilterLibrary.h"

namespace {

constexpr std::chrono::milliseconds kReadBudget{5000};

SwrContextPtr makeResampler(const AVCodecContext* codec, AudioSourceReader::Output output) {
  AVChannelLayout out{};
  av_channel_layout_default(&out, output.channels == 1 ? 1 : 2);  // mono or stereo
  AVChannelLayout in;
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&in, &codec->ch_layout);
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, output.sampleRate, &in,
                                       codec->sample_fmt, codec->sample_rate, 0, nullptr);
  SwrContextPtr swr(raw);
  if (made < 0 || !swr) {
    av_channel_layout_uninit(&in);
    return nullptr;
  }
  if (output.channels == 1 && in.nb_channels > 1) {
    // The mean of the channels (the default matrix adds them at −3 dB each,
    // which takes a full-scale stereo signal past 1).
    std::vector<double> matrix(size_t(in.nb_channels), 1.0 / in.nb_channels);
    swr_set_matrix(swr.get(), matrix.data(), in.nb_channels);
  } else if (output.channels == 2 && in.nb_channels == 1) {
    // One channel plays at unity on both sides (the default matrix would
    // lower it by 3 dB as a centre channel).
    const double matrix[2] = {1.0, 1.0};
    swr_set_matrix(swr.get(), matrix, 1);
  }
  av_channel_layout_uninit(&in);
  if (swr_init(swr.get()) < 0) return nullptr;
  return swr;
}

}  // namespace

AudioSourceReader::~AudioSourceReader() = default;

std::unique_ptr<AudioSourceReader> AudioSourceReader::open(const QString& path, int stream,
                                                           double seconds) {
  return open(path, stream, seconds, Output{kWorkingSampleRate, kWorkingChannels});
}

std::unique_ptr<AudioSourceReader> AudioSourceReader::open(const QString& path, int stream,
                                                           double seconds, Output output) {
  if (output.sampleRate <= 0 || (output.channels != 1 && output.channels != 2)) return nullptr;
  auto opened = FormatContext::open(path, {kReadBudget, {}});
  if (!opened) return nullptr;
  std::unique_ptr<AudioSourceReader> r(new AudioSourceReader);
  r->output_ = output;
  r->fc_.emplace(opened.take());
  AVFormatContext* ctx = r->fc_->get();
  if (stream < 0 || unsigned(stream) >= ctx->nb_streams ||
      ctx->streams[stream]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
    return nullptr;
  r->stream_ = stream;
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodecParameters* par = ctx->streams[stream]->codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
  if (!decoder) return nullptr;
  r->codec_.reset(avcodec_alloc_context3(decoder));
  if (!r->codec_ || avcodec_parameters_to_context(r->codec_.get(), par) < 0) return nullptr;
  r->codec_->thread_count = 1;
  // Frame times then move past the samples the decoder drops at the start
  // (Opus pre-skip, the priming a container asks to skip), which the
  // samples handed out no longer hold.
  r->codec_->pkt_timebase = ctx->streams[stream]->time_base;
  if (avcodec_open2(r->codec_.get(), decoder, nullptr) < 0) return nullptr;
  r->swr_ = makeResampler(r->codec_.get(), output);
  if (!r->swr_) return nullptr;
  r->packet_.reset(av_packet_alloc());
  r->frame_.reset(av_frame_alloc());
  if (!r->packet_ || !r->frame_) return nullptr;

  r->target_ = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
  r->clockStart_ = SourceClock::startIn(*r->fc_, stream);
  const AVStream* st = ctx->streams[stream];
  // Codecs whose decoder must run a while before its output is right (Opus:
  // 80 ms) are sought that much earlier; the samples before the target are
  // dropped below.
  const double preroll = par->seek_preroll > 0 && par->sample_rate > 0
                             ? double(par->seek_preroll) / par->sample_rate
                             : 0.0;
  const int64_t ts = SourceClock::timestampOf(*r->fc_, stream, r->target_ - preroll);
  // From the start of the stream nothing needs a seek (a sound that starts
  // after source second 0 is preceded by silence below).
  if ((st->start_time == AV_NOPTS_VALUE || ts > st->start_time) &&
      av_seek_frame(ctx, stream, ts, AVSEEK_FLAG_BACKWARD) >= 0)  // else from the start
    r->sought_ = true;
  return r;
}

bool AudioSourceReader::decodeMore() {
  if (ended_) return false;
  AVFormatContext* ctx = fc_->get();
  const AVStream* st = ctx->streams[stream_];
  fc_->deadline().restart(kReadBudget);
  for (;;) {
    const int got = avcodec_receive_frame(codec_.get(), frame_.get());
    if (got == 0) {
      const int64_t pts = frame_->best_effort_timestamp;
      const int inFrames = frame_->nb_samples;
      const int outCap =
          int(av_rescale_rnd(swr_get_delay(swr_.get(), codec_->sample_rate) + inFrames,
                             output_.sampleRate, codec_->sample_rate, AV_ROUND_UP)) +
          16;
      std::vector<float> buf(size_t(outCap) * size_t(output_.channels));
      uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(buf.data())};
      const int made = swr_convert(swr_.get(), outPlanes, outCap,
                                   const_cast<const uint8_t**>(frame_->extended_data), inFrames);
      av_frame_unref(frame_.get());
      if (made <= 0) continue;
      size_t skip = 0;
      if (!positioned_) {
        // The first decoded samples after the seek start at the frame's
        // source time: drop those before the target, and when the sound
        // starts after it (a stream that starts late), silence comes first.
        const double at = pts == AV_NOPTS_VALUE
                              ? target_
                              : (double(pts) - double(clockStart_)) * av_q2d(st->time_base);
        const double before = target_ - at;
        if (before > 0) skip = size_t(std::llround(before * output_.sampleRate));
        if (skip >= size_t(made)) continue;  // the whole frame lies before the target
        if (before < 0) silence_ = int64_t(std::llround(-before * output_.sampleRate));
        positioned_ = true;
      }
      pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pendingAt_));
      pendingAt_ = 0;
      pending_.insert(pending_.end(), buf.begin() + ptrdiff_t(skip * size_t(output_.channels)),
                      buf.begin() + ptrdiff_t(size_t(made) * size_t(output_.channels)));
      return true;
    }
    if (got == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    if (got != AVERROR(EAGAIN)) {
      ended_ = true;
      return false;
    }
    if (draining_) {
      ended_ = true;
      return false;
    }
    const int read = av_read_frame(ctx, packet_.get());
    if (read < 0) {
      draining_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      // The samples a decoder drops at the start of a stream (Opus's
      // pre-skip) are not dropped again where a seek landed mid-stream.
      if (sought_ && !sentAny_ && packet_->pts != AV_NOPTS_VALUE &&
          (st->start_time == AV_NOPTS_VALUE || packet_->pts > st->start_time))
        if (uint8_t* side = av_packet_new_side_data(packet_.get(), AV_PKT_DATA_SKIP_SAMPLES, 10))
          std::fill(side, side + 10, uint8_t(0));
      sentAny_ = true;
      const int sent = avcodec_send_packet(codec_.get(), packet_.get());
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
        av_packet_unref(packet_.get());
        ended_ = true;
        return false;
      }
    }
    av_packet_unref(packet_.get());
  }
}

int AudioSourceReader::read(int frames, std::vector<float>& out) {
  int given = 0;
  while (given < frames) {
    if (silence_ > 0) {
      const int take = int(std::min<int64_t>(silence_, frames - given));
      out.insert(out.end(), size_t(take) * size_t(output_.channels), 0.0f);
      silence_ -= take;
      given += take;
      continue;
    }
    const size_t available = (pending_.size() - pendingAt_) / size_t(output_.channels);
    if (available == 0) {
      if (!decodeMore()) break;
      continue;
    }
    const size_t take = std::min(available, size_t(frames - given));
    out.insert(out.end(), pending_.begin() + ptrdiff_t(pendingAt_),
               pending_.begin() + ptrdiff_t(pendingAt_ + take * size_t(output_.channels)));
    pendingAt_ += take * size_t(output_.channels);
    given += int(take);
  }
  return given;
}

TimeStretch::~TimeStretch() = default;

std::unique_ptr<TimeStretch> TimeStretch::make(double tempo) {
  if (!(tempo > 0) || !std::isfinite(tempo)) return nullptr;
  std::unique_ptr<TimeStretch> ts(new TimeStretch);
  ts->graph_.reset(FilterLibrary::avfilter_graph_alloc());
  ts->frame_.reset(av_frame_alloc());
  if (!ts->graph_ || !ts->frame_) return nullptr;
  ts->graph_->nb_threads = 1;
  const QByteArray args =
      QStringLiteral("time_base=1/%1:sample_rate=%1:sample_fmt=flt:channel_layout=stereo")
          .arg(kWorkingSampleRate)
          .toLatin1();
  if (FilterLibrary::avfilter_graph_create_filter(
          &ts->source_, FilterLibrary::avfilter_get_by_name("abuffer"), "in", args.constData(),
          nullptr, ts->graph_.get()) < 0 ||
      FilterLibrary::avfilter_graph_create_filter(
          &ts->sink_, FilterLibrary::avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
          ts->graph_.get()) < 0)
    return nullptr;
  // atempo takes 0.5…100 per stage; slower speeds chain halvings.
  QStringList stages;
  double rest = tempo;
  while (rest < 0.5) {
    stages << QStringLiteral("atempo=0.5");
    rest /= 0.5;
  }
  while (rest > 100.0) {
    stages << QStringLiteral("atempo=100");
    rest /= 100.0;
  }
  stages << QStringLiteral("atempo=%1").arg(rest, 0, 'g', 17);
  stages << QStringLiteral("aformat=sample_fmts=flt:channel_layouts=stereo:sample_rates=%1")
                .arg(kWorkingSampleRate);
  const QByteArray chain = stages.join(',').toLatin1();

  AVFilterInOut* outputs = FilterLibrary::avfilter_inout_alloc();
  AVFilterInOut* inputs = FilterLibrary::avfilter_inout_alloc();
  outputs->name = av_strdup("in");
  outputs->filter_ctx = ts->source_;
  inputs->name = av_strdup("out");
  inputs->filter_ctx = ts->sink_;
  const int parsed = FilterLibrary::avfilter_graph_parse_ptr(ts->graph_.get(), chain.constData(),
                                                             &inputs, &outputs, nullptr);
  FilterLibrary::avfilter_inout_free(&inputs);
  FilterLibrary::avfilter_inout_free(&outputs);
  if (parsed < 0 || FilterLibrary::avfilter_graph_config(ts->graph_.get(), nullptr) < 0)
    return nullptr;
  return ts;
}

bool TimeStretch::push(const float* samples, int frames) {
  if (flushed_) return false;
  if (frames <= 0) {
    flushed_ = true;
    return FilterLibrary::av_buffersrc_add_frame(source_, nullptr) >= 0;
  }
  AVFrame* f = frame_.get();
  av_frame_unref(f);
  f->format = AV_SAMPLE_FMT_FLT;
  f->sample_rate = kWorkingSampleRate;
  f->nb_samples = frames;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&f->ch_layout, &stereo);
  f->pts = pts_;
  if (av_frame_get_buffer(f, 0) < 0) return false;
  std::copy(samples, samples + size_t(frames) * kWorkingChannels,
            reinterpret_cast<float*>(f->data[0]));
  pts_ += frames;
  return FilterLibrary::av_buffersrc_add_frame(source_, f) >= 0;  // takes the frame's reference
}

void TimeStretch::pull(std::vector<float>& out) {
  AVFrame* f = frame_.get();
  for (;;) {
    av_frame_unref(f);
    if (FilterLibrary::av_buffersink_get_frame(sink_, f) < 0) return;
    const float* data = reinterpret_cast<const float*>(f->data[0]);
    out.insert(out.end(), data, data + size_t(f->nb_samples) * kWorkingChannels);
  }
}
