#include "Platform/Media/SpeechAudioWriter.h"

#include "Platform/AppPaths.h"

#include "Platform/Media/FfmpegLog.h"
#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/SourceClock.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace SpeechAudioWriter {

namespace {

using Status = Result::Status;

constexpr std::chrono::milliseconds kReadBudget{10000};

QString avText(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, text, sizeof text);
  return QString::fromUtf8(text);
}

Result failed(const QString& message) { return Result{Status::failed, message, 0, 0}; }

QString quoted(const QString& path) {
  return QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
}

// "<codec>, <n> channels at <rate> Hz" of a decoder, for messages.
QString soundFormat(const AVCodecContext* codec) {
  const char* format = av_get_sample_fmt_name(codec->sample_fmt);
  return QStringLiteral("%1, %2 channels at %3 Hz, %4 samples")
      .arg(QString::fromUtf8(avcodec_get_name(codec->codec_id)))
      .arg(codec->ch_layout.nb_channels)
      .arg(codec->sample_rate)
      .arg(format ? QString::fromUtf8(format) : QStringLiteral("unknown"));
}

// One audio stream of the source: its decoder and its converter to 16 kHz
// mono float, with the converted samples not yet mixed.
struct Lane {
  int stream = -1;
  CodecContextPtr decoder;
  SwrContextPtr swr;
  std::vector<float> pending;
  size_t at = 0;  // first pending sample not yet taken
  bool ended = false;
  bool positioned = false;  // the samples before the range's start are dropped
  int64_t clockStart = 0;   // source second 0 in the stream's time base (SourceClock)
  int packets = 0;          // handed to the decoder
  int lastError = 0;        // the decoder's last refusal of a packet, 0 for none

  size_t available() const { return pending.size() - at; }
  void compact() {
    if (at == 0) return;
    pending.erase(pending.begin(), pending.begin() + ptrdiff_t(at));
    at = 0;
  }
};

// The converter to 16 kHz mono float; nullptr with `why` set when it cannot
// be made.
SwrContextPtr makeConverter(const AVCodecContext* codec, QString& why) {
  AVChannelLayout out = AV_CHANNEL_LAYOUT_MONO;
  AVChannelLayout in;
  if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels <= 0)
    av_channel_layout_default(&in, std::max(1, codec->ch_layout.nb_channels));
  else
    av_channel_layout_copy(&in, &codec->ch_layout);
  SwrContext* raw = nullptr;
  const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, kSampleRate, &in,
                                       codec->sample_fmt, codec->sample_rate, 0, nullptr);
  SwrContextPtr swr(raw);
  if (made < 0 || !swr) {
    av_channel_layout_uninit(&in);
    why = made < 0 ? avText(made) : QStringLiteral("out of memory");
    return nullptr;
  }
  if (in.nb_channels > 1) {
    // The mean of the channels, so full-scale input stays within ±1.
    std::vector<double> matrix(size_t(in.nb_channels), 1.0 / in.nb_channels);
    swr_set_matrix(swr.get(), matrix.data(), in.nb_channels);
  }
  av_channel_layout_uninit(&in);
  if (const int init = swr_init(swr.get()); init < 0) {
    why = avText(init);
    return nullptr;
  }
  return swr;
}

// The encoder and the M4A muxer.
struct Output {
  FormatContextPtr format;
  CodecContextPtr encoder;
  AVStream* stream = nullptr;
  PacketPtr packet;
  FramePtr frame;
  std::vector<float> buffer;  // samples waiting for a whole encoder frame
  int64_t pts = 0;
  int64_t written = 0;  // samples handed to the encoder

  QString open(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "ipod", file.constData()) < 0 || !raw)
      return QStringLiteral("the M4A muxer could not be set up");
    format.reset(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return QStringLiteral("this FFmpeg has no AAC encoder");
    encoder.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = encoder.get();
    c->sample_rate = kSampleRate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&c->ch_layout, &mono);
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->bit_rate = kBitRate;
    c->time_base = AVRational{1, kSampleRate};
    c->thread_count = 1;
    if (raw->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0) return QStringLiteral("the AAC encoder failed (%1)").arg(avText(opened));
    stream = avformat_new_stream(raw, nullptr);
    if (!stream) return QStringLiteral("out of memory");
    avcodec_parameters_from_context(stream->codecpar, c);
    stream->time_base = c->time_base;
    packet.reset(av_packet_alloc());
    frame.reset(av_frame_alloc());
    if (!packet || !frame) return QStringLiteral("out of memory");
    // Always the file protocol: no part of the name can select another one.
    const QByteArray url = QByteArrayLiteral("file:") + file;
    const int io = avio_open(&raw->pb, url.constData(), AVIO_FLAG_WRITE);
    if (io < 0) return QStringLiteral("it could not be opened (%1)").arg(avText(io));
    AppPaths::keepPrivate(path);  // still empty: nothing was readable before
    const int header = avformat_write_header(raw, nullptr);
    if (header < 0) return QStringLiteral("it could not be started (%1)").arg(avText(header));
    buffer.reserve(size_t(std::max(1024, c->frame_size)) * 4);
    return {};
  }

  QString drain() {
    for (;;) {
      const int r = avcodec_receive_packet(encoder.get(), packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return {};
      if (r < 0) return QStringLiteral("the AAC encoder failed (%1)").arg(avText(r));
      packet->stream_index = stream->index;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      const int w = av_write_frame(format.get(), packet.get());
      av_packet_unref(packet.get());
      if (w < 0) return QStringLiteral("it could not be written (%1)").arg(avText(w));
    }
  }

  QString encode(const float* samples, int count) {
    av_frame_unref(frame.get());
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = kSampleRate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&frame->ch_layout, &mono);
    frame->nb_samples = count;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return QStringLiteral("out of memory");
    std::copy(samples, samples + count, reinterpret_cast<float*>(frame->data[0]));
    frame->pts = pts;
    pts += count;
    written += count;
    const int s = avcodec_send_frame(encoder.get(), frame.get());
    if (s < 0) return QStringLiteral("the AAC encoder failed (%1)").arg(avText(s));
    return drain();
  }

  // Appends samples and encodes every whole frame; `flush` also encodes the
  // short rest.
  QString push(const float* samples, size_t count, bool flush) {
    const int size = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    buffer.insert(buffer.end(), samples, samples + count);
    size_t used = 0;
    while (buffer.size() - used >= size_t(size)) {
      if (QString e = encode(buffer.data() + used, size); !e.isEmpty()) return e;
      used += size_t(size);
    }
    if (flush && buffer.size() > used) {
      if (QString e = encode(buffer.data() + used, int(buffer.size() - used)); !e.isEmpty())
        return e;
      used = buffer.size();
    }
    buffer.erase(buffer.begin(), buffer.begin() + ptrdiff_t(used));
    return {};
  }

  QString finish() {
    avcodec_send_frame(encoder.get(), nullptr);
    if (QString e = drain(); !e.isEmpty()) return e;
    const int t = av_write_trailer(format.get());
    if (t < 0) return QStringLiteral("it could not be finished (%1)").arg(avText(t));
    const int c = avio_closep(&format->pb);
    if (c < 0) return QStringLiteral("it could not be closed (%1)").arg(avText(c));
    return {};
  }

  ~Output() {
    if (format && format->pb) avio_closep(&format->pb);
  }
};

// Converts one decoded frame of `lane` and keeps the samples at or after
// `start` (source seconds; 0 keeps everything).
void convert(Lane& lane, AVFrame* frame, const AVStream* st, double start,
             std::vector<float>& scratch) {
  const int inFrames = frame->nb_samples;
  const int cap =
      int(av_rescale_rnd(swr_get_delay(lane.swr.get(), lane.decoder->sample_rate) + inFrames,
                         kSampleRate, lane.decoder->sample_rate, AV_ROUND_UP)) +
      16;
  scratch.resize(size_t(cap));
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(scratch.data())};
  const int made = swr_convert(lane.swr.get(), planes, cap,
                               const_cast<const uint8_t**>(frame->extended_data), inFrames);
  if (made <= 0) return;
  size_t skip = 0;
  size_t lead = 0;  // silence first: the stream starts after `start`
  if (!lane.positioned) {
    const int64_t pts = frame->best_effort_timestamp;
    const double at = pts == AV_NOPTS_VALUE
                          ? start
                          : (double(pts) - double(lane.clockStart)) * av_q2d(st->time_base);
    const double before = start - at;
    if (before > 0) skip = size_t(std::llround(before * kSampleRate));
    if (skip >= size_t(made)) return;  // the whole frame lies before the start
    if (before < 0) lead = size_t(std::llround(-before * kSampleRate));
    lane.positioned = true;
  }
  lane.compact();
  lane.pending.insert(lane.pending.end(), lead, 0.0f);
  lane.pending.insert(lane.pending.end(), scratch.begin() + ptrdiff_t(skip),
                      scratch.begin() + made);
}

void receive(Lane& lane, AVFrame* frame, const AVStream* st, double start,
             std::vector<float>& scratch) {
  while (avcodec_receive_frame(lane.decoder.get(), frame) == 0) {
    convert(lane, frame, st, start, scratch);
    av_frame_unref(frame);
  }
}

// Why lanes that were read gave no sample at all.
QString noSoundCause(const std::vector<Lane>& lanes, const std::optional<Range>& range) {
  int packets = 0;
  int lastError = 0;
  for (const Lane& lane : lanes) {
    packets += lane.packets;
    if (lane.lastError != 0) lastError = lane.lastError;
  }
  if (range && lastError == 0)
    return QStringLiteral("it gave no sound from %1 s to %2 s")
        .arg(range->start, 0, 'f', 1)
        .arg(range->start + range->duration, 0, 'f', 1);
  if (packets == 0) return QStringLiteral("its sound tracks hold no samples");
  QString cause = QStringLiteral("none of its %1 sound packets decoded").arg(packets);
  if (lastError != 0) cause += QStringLiteral(" (%1)").arg(avText(lastError));
  return cause;
}

}  // namespace

std::optional<Info> probe(const QString& source) {
  auto opened = FormatContext::open(source, {kReadBudget, {}});
  if (!opened) return std::nullopt;
  const AVFormatContext* ctx = opened.value().get();
  Info info;
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    info.duration = double(ctx->duration) / AV_TIME_BASE;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info.audioStreams;
    if (info.duration <= 0 && st->duration != AV_NOPTS_VALUE && st->duration > 0)
      info.duration = std::max(info.duration, double(st->duration) * av_q2d(st->time_base));
  }
  return info;
}

Result write(const QString& source, const QString& output, std::optional<Range> range,
             const CancelFlag& cancel) {
  FfmpegLog::install();
  // Every failure names the file and the cause.
  const QString name = quoted(source);
  const auto unreadable = [&](const QString& why) {
    return failed(QStringLiteral("The sound of %1 could not be read: %2.").arg(name, why));
  };
  const auto unwritable = [&](const QString& why) {
    return failed(
        QStringLiteral("The sound of %1 could not be written to %2: %3.").arg(name, output, why));
  };
  auto opened = FormatContext::open(source, {kReadBudget, cancel});
  if (!opened) {
    if (opened.error().kind == MediaErrorKind::Cancelled)
      return Result{Status::cancelled, {}, 0, 0};
    return failed(opened.error().message);
  }
  FormatContext fc = opened.take();
  AVFormatContext* ctx = fc.get();

  std::vector<Lane> lanes;
  std::vector<int> laneOf(ctx->nb_streams, -1);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
      st->discard = AVDISCARD_ALL;
      continue;
    }
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
      st->discard = AVDISCARD_ALL;
      continue;
    }
    Lane lane;
    lane.stream = int(i);
    lane.decoder.reset(avcodec_alloc_context3(decoder));
    if (!lane.decoder)
      return unreadable(QStringLiteral("out of memory for the decoder of stream %1").arg(i));
    if (const int copied = avcodec_parameters_to_context(lane.decoder.get(), st->codecpar);
        copied < 0)
      return unreadable(
          QStringLiteral("the decoder of stream %1 (%2) could not be set up (%3)")
              .arg(i)
              .arg(QString::fromUtf8(avcodec_get_name(st->codecpar->codec_id)), avText(copied)));
    lane.decoder->thread_count = 1;
    // Frame times move past the samples the decoder drops at the start.
    lane.decoder->pkt_timebase = st->time_base;
    lane.clockStart = SourceClock::startIn(fc, int(i));
    if (avcodec_open2(lane.decoder.get(), decoder, nullptr) < 0) {
      st->discard = AVDISCARD_ALL;
      continue;
    }
    QString why;
    lane.swr = makeConverter(lane.decoder.get(), why);
    if (!lane.swr)
      return unreadable(QStringLiteral("stream %1 (%2) could not be converted to 16 kHz mono (%3)")
                            .arg(i)
                            .arg(soundFormat(lane.decoder.get()), why));
    laneOf[i] = int(lanes.size());
    lanes.push_back(std::move(lane));
  }
  if (lanes.empty()) return Result{Status::noAudio, {}, 0, 0};

  double start = 0;
  int64_t limit = -1;  // samples to write; -1: to the end
  if (range) {
    start = std::max(0.0, range->start);
    limit = std::max<int64_t>(0, std::llround(range->duration * kSampleRate));
    if (start > 0) {
      const AVStream* first = ctx->streams[lanes.front().stream];
      const int64_t at = av_rescale_q(SourceClock::timestampOf(fc, lanes.front().stream, start),
                                      first->time_base, AV_TIME_BASE_Q);
      av_seek_frame(ctx, -1, at, AVSEEK_FLAG_BACKWARD);
    }
  }
  // Each lane's first samples are placed on the file's clock: those before
  // the start dropped, a stream that starts later preceded by silence.
  for (Lane& lane : lanes) lane.positioned = false;

  Output out;
  if (QString e = out.open(output); !e.isEmpty()) return unwritable(e);

  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return unreadable(QStringLiteral("out of memory"));
  std::vector<float> scratch;
  std::vector<float> mix;
  int64_t made = 0;
  bool reading = true;

  // Hands the samples every lane has (all of them once reading ended) to the
  // encoder; streams that ended early contribute silence.
  const auto mixOut = [&](bool last) -> QString {
    size_t n = 0;
    bool any = false;
    for (const Lane& lane : lanes) {
      if (lane.ended && !last) continue;
      n = any ? std::min(n, lane.available()) : lane.available();
      any = true;
    }
    if (last)
      for (const Lane& lane : lanes) n = std::max(n, lane.available());
    if (limit >= 0) n = size_t(std::min<int64_t>(int64_t(n), limit - made));
    if (n == 0) return {};
    const float* samples = nullptr;
    if (lanes.size() == 1) {
      samples = lanes[0].pending.data() + lanes[0].at;
      lanes[0].at += n;
    } else {
      mix.assign(n, 0.0f);
      for (Lane& lane : lanes) {
        const size_t take = std::min(n, lane.available());
        const float* from = lane.pending.data() + lane.at;
        for (size_t k = 0; k < take; ++k) mix[k] += from[k];
        lane.at += take;
      }
      for (float& s : mix) s = std::clamp(s, -1.0f, 1.0f);
      samples = mix.data();
    }
    made += int64_t(n);
    return out.push(samples, n, false);
  };

  while (reading) {
    if (cancel.isCancelled()) return Result{Status::cancelled, {}, 0, 0};
    fc.deadline().restart(kReadBudget);
    const int read = av_read_frame(ctx, packet.get());
    if (read < 0) {
      if (read != AVERROR_EOF && fc.deadline().shouldStop()) {
        if (cancel.isCancelled()) return Result{Status::cancelled, {}, 0, 0};
        return failed(mediaError(MediaErrorKind::TimedOut, QFileInfo(source).fileName()).message);
      }
      reading = false;
      break;
    }
    const int index = packet->stream_index >= 0 && unsigned(packet->stream_index) < laneOf.size()
                          ? laneOf[size_t(packet->stream_index)]
                          : -1;
    if (index >= 0) {
      Lane& lane = lanes[size_t(index)];
      const int sent = avcodec_send_packet(lane.decoder.get(), packet.get());
      ++lane.packets;
      if (sent < 0 && sent != AVERROR(EAGAIN)) lane.lastError = sent;
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) lane.ended = true;
      receive(lane, frame.get(), ctx->streams[lane.stream], start, scratch);
    }
    av_packet_unref(packet.get());
    if (QString e = mixOut(false); !e.isEmpty()) return unwritable(e);
    if (limit >= 0 && made >= limit) reading = false;
  }
  if (limit < 0 || made < limit) {
    for (Lane& lane : lanes) {
      avcodec_send_packet(lane.decoder.get(), nullptr);
      receive(lane, frame.get(), ctx->streams[lane.stream], start, scratch);
      lane.ended = true;
    }
    if (QString e = mixOut(true); !e.isEmpty()) return unwritable(e);
  }
  if (cancel.isCancelled()) return Result{Status::cancelled, {}, 0, 0};
  if (QString e = out.push(nullptr, 0, true); !e.isEmpty()) return unwritable(e);
  if (made == 0) return unreadable(noSoundCause(lanes, range));
  if (QString e = out.finish(); !e.isEmpty()) return unwritable(e);
  return Result{Status::written, {}, QFileInfo(output).size(), double(made) / kSampleRate};
}

}  // namespace SpeechAudioWriter
