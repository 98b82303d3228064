#include "Platform/Media/MovieWriter.h"

#include "Platform/AppPaths.h"

#include "Platform/Media/AudioRender.h"
#include "Platform/Media/FfmpegLog.h"
#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/SwsColour.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

MediaError failed(const QString& why) { return MediaError{MediaErrorKind::Failed, why}; }

// x264's memory: each frame thread holds its own reconstructed pictures
// (with their half-pel planes, about 15 bytes a pixel), and the look-ahead
// holds rc-lookahead pictures (about 3 bytes a pixel each). The automatic
// thread count is x264's own: a thread and a half per processor this
// thread may run on (taskset and cgroups narrow it), as the ffmpeg command
// takes, since fewer threads leave processors idle and make a long export
// on a many-core machine up to twice as slow. What bounds the memory is the
// look-ahead, at most kMaxLookahead pictures (the "faster" preset's; mb-tree
// and frame types keep most of their gain), where "medium" holds 40.
constexpr int kMaxLookahead = 20;

// The rc-lookahead an x264 preset uses ("medium": 40); -1 for one not
// named here (which is then held to kMaxLookahead too).
int presetLookahead(const QString& preset) {
  static const std::pair<const char*, int> kPresets[] = {
      {"ultrafast", 0}, {"superfast", 0}, {"veryfast", 10}, {"faster", 20},   {"fast", 30},
      {"medium", 40},   {"slow", 50},     {"slower", 60},   {"veryslow", 60}, {"placebo", 60}};
  const QString name = preset.isEmpty() ? QStringLiteral("medium") : preset;
  for (const auto& [known, lookahead] : kPresets)
    if (name == QLatin1String(known)) return lookahead;
  return -1;
}

AVPixelFormat encoderFormat(VideoCodec codec) {
  switch (codec) {
    case VideoCodec::prores:
      return AV_PIX_FMT_YUV422P10LE;
    case VideoCodec::prores4444:
      return AV_PIX_FMT_YUVA444P10LE;
    case VideoCodec::h264:
    case VideoCodec::hevc:
      break;
  }
  return AV_PIX_FMT_YUV420P;
}

// Sets `sws` to read `p` (Y'CbCr by its matrix and range, RGB as RGB) and
// write limited-range Y'CbCr with the output's matrix, the one its tags name.
void setOutputColour(SwsContext* sws, const MovieWriter::SourcePicture& p,
                     const OutputColour& out) {
  const int* to = sws_getCoefficients(out.matrix);
  sws_setColorspaceDetails(sws, p.matrix < 0 ? to : sws_getCoefficients(p.matrix),
                           p.fullRange ? 1 : 0, to, 0, 0, 1 << 16, 1 << 16);
}

QString avText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

struct FifoFreer {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// Output file: closes the I/O and frees the context.
struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (!c) return;
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};

}  // namespace

// What the pictures of `v` are written with and tagged with.
static OutputColour colourOf(const MovieVideoSettings& v) {
  return v.matrix >= 0 ? outputColourOf(v.matrix) : outputColour(v.height);
}

struct MovieWriter::Impl {
  std::unique_ptr<AVFormatContext, OutputCloser> out;
  // video
  CodecContextPtr venc;
  OutputColour colour;  // the stream's, as tagged
  AVStream* vst = nullptr;
  SwsContextPtr sws;
  FramePtr vframe;
  int32_t vtimescale = 600;
  int64_t lastPts = -1;
  PacketPtr held;  // the last video packet, written when the next arrives
  // The first video packet's decoding and presentation times (encoder time
  // base); with B-frames decoding starts before the first picture is shown.
  int64_t firstDts = AV_NOPTS_VALUE;
  int64_t firstPts = AV_NOPTS_VALUE;
  // Encoder ticks from one picture to the next at a constant rate; 0 when
  // the rate is unknown (the packets then carry the encoder's durations).
  int64_t frameTicks = 0;
  // audio
  CodecContextPtr aenc;
  AVStream* ast = nullptr;
  SwrContextPtr swr;
  std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
  FramePtr aframe;
  int64_t audioPts = 0;
  PacketPtr pkt;

  MediaResult<bool> writePacket(AVPacket* p, AVCodecContext* enc, AVStream* st) {
    av_packet_rescale_ts(p, enc->time_base, st->time_base);
    p->stream_index = st->index;
    const int w = av_interleaved_write_frame(out.get(), p);
    if (w < 0) return failed(QStringLiteral("The movie could not be written: %1").arg(avText(w)));
    return true;
  }

  // Receives all packets the encoder has ready. Video packets go through
  // `held` so the last one's duration can be set at finish().
  MediaResult<bool> drain(AVCodecContext* enc, AVStream* st) {
    for (;;) {
      const int r = avcodec_receive_packet(enc, pkt.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return failed(QStringLiteral("The encoder failed: %1").arg(avText(r)));
      if (enc == venc.get()) {
        if (firstDts == AV_NOPTS_VALUE && firstPts == AV_NOPTS_VALUE) {
          firstDts = pkt->dts;
          firstPts = pkt->pts;
        }
        // The muxer ends the track at the latest presentation time plus
        // duration: a picture lasts until the next one is due.
        if (pkt->duration <= 0 && frameTicks > 0) pkt->duration = frameTicks;
        if (held) {
          auto w = writePacket(held.get(), enc, st);
          if (!w) return w;
        } else {
          held.reset(av_packet_alloc());
        }
        av_packet_unref(held.get());
        av_packet_move_ref(held.get(), pkt.get());
      } else {
        auto w = writePacket(pkt.get(), enc, st);
        if (!w) return w;
      }
    }
  }

  MediaResult<bool> encodePicture(const SourcePicture& p, const MediaTime& presentationTime);
  // A frame already in the encoder's format and size: sent as a reference.
  MediaResult<bool> encodeReady(const AVFrame* frame, const MediaTime& presentationTime);

  MediaResult<bool> encodeAudioFrames(bool flushAll) {
    const int size = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    while (av_audio_fifo_size(fifo.get()) >= size ||
           (flushAll && av_audio_fifo_size(fifo.get()) > 0)) {
      const int n = std::min(size, av_audio_fifo_size(fifo.get()));
      av_frame_unref(aframe.get());
      aframe->nb_samples = n;
      aframe->format = aenc->sample_fmt;
      aframe->sample_rate = aenc->sample_rate;
      av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
      if (av_frame_get_buffer(aframe.get(), 0) < 0) return failed(QStringLiteral("Out of memory."));
      av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(aframe->data), n);
      aframe->pts = audioPts;
      audioPts += n;
      const int s = avcodec_send_frame(aenc.get(), aframe.get());
      if (s < 0) return failed(QStringLiteral("The sound encoder failed: %1").arg(avText(s)));
      auto d = drain(aenc.get(), ast);
      if (!d) return d;
    }
    return true;
  }
};

MovieWriter::MovieWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MovieWriter::~MovieWriter() = default;

MediaResult<std::unique_ptr<MovieWriter>> MovieWriter::create(const QString& path,
                                                              const MovieWriterSettings& settings) {
  FfmpegLog::install();
  auto impl = std::make_unique<Impl>();
  const char* format = settings.container == MovieContainer::mp4   ? "mp4"
                       : settings.container == MovieContainer::mov ? "mov"
                                                                   : "ipod";
  if (!settings.video && !settings.audio) return failed(QStringLiteral("A movie needs a track."));
  if (settings.container == MovieContainer::m4a && settings.video)
    return failed(QStringLiteral("An M4A file holds sound only."));
  if (settings.audio && settings.audio->codec == AudioCodec::pcm &&
      settings.container != MovieContainer::mov)
    return failed(QStringLiteral("PCM sound needs a MOV file."));
  AVFormatContext* raw = nullptr;
  const QByteArray file = QFile::encodeName(path);
  if (avformat_alloc_output_context2(&raw, nullptr, format, file.constData()) < 0 || !raw)
    return failed(QStringLiteral("The movie could not be created."));
  impl->out.reset(raw);
  impl->pkt.reset(av_packet_alloc());
  const bool globalHeader = raw->oformat->flags & AVFMT_GLOBALHEADER;

  if (const auto& v = settings.video) {
    if (v->width <= 0 || v->height <= 0 || v->width % 2 || v->height % 2 || v->timescale <= 0)
      return failed(QStringLiteral("The picture size must be even and positive."));
    const char* name = v->codec == VideoCodec::h264   ? "libx264"
                       : v->codec == VideoCodec::hevc ? "libx265"
                                                      : "prores_ks";  // both ProRes kinds
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return failed(QStringLiteral("No %1 encoder.").arg(QString::fromLatin1(name)));
    impl->venc.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = impl->venc.get();
    c->width = v->width;
    c->height = v->height;
    c->time_base = AVRational{1, v->timescale};
    c->pix_fmt = encoderFormat(v->codec);
    c->thread_count = std::max(0, v->threads);
    if (v->frameRate > 0) c->framerate = av_d2q(v->frameRate, 1000000);
    if (v->maxBFrames >= 0) c->max_b_frames = v->maxBFrames;
    impl->colour = colourOf(*v);
    tagColour(c, impl->colour);
    if (v->codec == VideoCodec::prores4444) {
      av_opt_set(c->priv_data, "profile", "4444", 0);
      av_opt_set_int(c->priv_data, "alpha_bits", 16, 0);
    } else if (v->codec == VideoCodec::prores) {
      // ProRes 422 ("apcn") unless another profile is named.
      const QByteArray profile =
          v->profile.isEmpty() ? QByteArray("standard") : v->profile.toLatin1();
      av_opt_set(c->priv_data, "profile", profile.constData(), 0);
    } else {
      if (!v->preset.isEmpty())
        av_opt_set(c->priv_data, "preset", v->preset.toLatin1().constData(), 0);
      if (!v->tune.isEmpty()) av_opt_set(c->priv_data, "tune", v->tune.toLatin1().constData(), 0);
      if (v->crf >= 0) av_opt_set_double(c->priv_data, "crf", v->crf, 0);
      if (v->bitRate > 0) c->bit_rate = v->bitRate;
      if (v->codec == VideoCodec::h264) {
        const int lookahead = presetLookahead(v->preset);
        if (lookahead < 0 || lookahead > kMaxLookahead)
          av_opt_set_int(c->priv_data, "rc-lookahead", kMaxLookahead, 0);
      }
    }
    const bool prores = v->codec == VideoCodec::prores4444 || v->codec == VideoCodec::prores;
    if (prores && v->quantizer > 0) {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = FF_QP2LAMBDA * v->quantizer;
    }
    if (v->keyframeInterval > 0) {
      c->gop_size = v->keyframeInterval;
      c->keyint_min = 1;
    }
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (v->codec == VideoCodec::hevc) {
      QByteArray params("log-level=error");
      if (v->maxBFrames == 0) params += ":bframes=0";
      av_opt_set(c->priv_data, "x265-params", params.constData(), 0);
      c->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0)
      return failed(QStringLiteral("The picture encoder failed: %1").arg(avText(opened)));
    impl->vst = avformat_new_stream(raw, nullptr);
    avcodec_parameters_from_context(impl->vst->codecpar, c);
    impl->vst->time_base = c->time_base;
    impl->vtimescale = v->timescale;
    if (v->frameRate > 0)
      impl->frameTicks = std::max<int64_t>(1, std::llround(double(v->timescale) / v->frameRate));
    impl->vframe.reset(av_frame_alloc());
    impl->vframe->format = c->pix_fmt;
    impl->vframe->width = c->width;
    impl->vframe->height = c->height;
    if (av_frame_get_buffer(impl->vframe.get(), 0) < 0)
      return failed(QStringLiteral("Out of memory."));
  }
  if (const auto& a = settings.audio) {
    const AVCodec* codec =
        avcodec_find_encoder(a->codec == AudioCodec::aac ? AV_CODEC_ID_AAC : AV_CODEC_ID_PCM_S16LE);
    if (!codec) return failed(QStringLiteral("No sound encoder."));
    impl->aenc.reset(avcodec_alloc_context3(codec));
    AVCodecContext* c = impl->aenc.get();
    c->sample_rate = kWorkingSampleRate;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&c->ch_layout, &stereo);
    c->sample_fmt = a->codec == AudioCodec::aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, kWorkingSampleRate};
    if (a->codec == AudioCodec::aac) c->bit_rate = a->bitRate;
    if (globalHeader) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(c, codec, nullptr);
    if (opened < 0)
      return failed(QStringLiteral("The sound encoder failed: %1").arg(avText(opened)));
    impl->ast = avformat_new_stream(raw, nullptr);
    avcodec_parameters_from_context(impl->ast->codecpar, c);
    impl->ast->time_base = c->time_base;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                            AV_SAMPLE_FMT_FLT, kWorkingSampleRate, 0, nullptr) < 0)
      return failed(QStringLiteral("The sound converter failed."));
    impl->swr.reset(swr);
    if (swr_init(swr) < 0) return failed(QStringLiteral("The sound converter failed."));
    impl->fifo.reset(av_audio_fifo_alloc(c->sample_fmt, 2, 4096));
    impl->aframe.reset(av_frame_alloc());
  }
  // Always the file protocol: no part of the name can select another one.
  const QByteArray url = QByteArrayLiteral("file:") + file;
  const int io = avio_open(&raw->pb, url.constData(), AVIO_FLAG_WRITE);
  if (io < 0)
    return failed(QStringLiteral("The movie file could not be opened: %1").arg(avText(io)));
  AppPaths::keepPrivate(path);  // still empty: nothing was readable before
  AVDictionary* muxerOptions = nullptr;
  if (settings.video && settings.video->trackTimescale > 0 &&
      settings.container == MovieContainer::mov)
    av_dict_set_int(&muxerOptions, "video_track_timescale", settings.video->trackTimescale, 0);
  const int header = avformat_write_header(raw, &muxerOptions);
  av_dict_free(&muxerOptions);
  if (header < 0)
    return failed(QStringLiteral("The movie could not be started: %1").arg(avText(header)));
  return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(impl)));
}

MediaResult<bool> MovieWriter::Impl::encodePicture(const SourcePicture& p,
                                                   const MediaTime& presentationTime) {
  if (!venc) return failed(QStringLiteral("This movie has no picture track."));
  if (!presentationTime.isNumeric())
    return failed(QStringLiteral("The picture or its time is not valid."));
  const int64_t pts = presentationTime.convertScale(vtimescale).value;
  if (pts <= lastPts) return failed(QStringLiteral("Pictures must come in increasing time."));
  sws.reset(sws_getCachedContext(sws.release(), p.width, p.height, AVPixelFormat(p.format),
                                 venc->width, venc->height, venc->pix_fmt, SWS_BICUBIC, nullptr,
                                 nullptr, nullptr));
  if (!sws) return failed(QStringLiteral("The picture could not be converted."));
  setOutputColour(sws.get(), p, colour);
  if (av_frame_make_writable(vframe.get()) < 0) return failed(QStringLiteral("Out of memory."));
  sws_scale(sws.get(), p.data, p.linesize, 0, p.height, vframe->data, vframe->linesize);
  tagColour(vframe.get(), colour);  // encoders that tag each picture (ProRes) read these
  vframe->pts = pts;
  lastPts = pts;
  const int s = avcodec_send_frame(venc.get(), vframe.get());
  if (s < 0) return failed(QStringLiteral("The picture encoder failed: %1").arg(avText(s)));
  return drain(venc.get(), vst);
}

MediaResult<bool> MovieWriter::Impl::encodeReady(const AVFrame* frame,
                                                 const MediaTime& presentationTime) {
  if (!presentationTime.isNumeric())
    return failed(QStringLiteral("The picture or its time is not valid."));
  const int64_t pts = presentationTime.convertScale(vtimescale).value;
  if (pts <= lastPts) return failed(QStringLiteral("Pictures must come in increasing time."));
  FramePtr f(av_frame_clone(frame));
  if (!f) return failed(QStringLiteral("Out of memory."));
  f->pts = pts;
  f->pict_type = AV_PICTURE_TYPE_NONE;  // a decoder's frame type would force the encoder's
  tagColour(f.get(), colour);  // what its samples read as (isEncoderReady), perhaps untagged
  lastPts = pts;
  const int s = avcodec_send_frame(venc.get(), f.get());
  if (s < 0) return failed(QStringLiteral("The picture encoder failed: %1").arg(avText(s)));
  return drain(venc.get(), vst);
}

namespace {

// A QImage read in place: 32-bit formats by their byte order, others
// converted to RGBA first (kept alive in `keep`).
MovieWriter::SourcePicture pictureOf(const QImage& image, QImage& keep) {
  MovieWriter::SourcePicture p;
  const QImage::Format f = image.format();
  const bool bgra = f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied ||
                    f == QImage::Format_RGB32;
  keep = bgra || f == QImage::Format_RGBA8888 || f == QImage::Format_RGBA8888_Premultiplied ||
                 f == QImage::Format_RGBX8888
             ? image
             : image.convertToFormat(QImage::Format_RGBA8888);
  // Little-endian: ARGB32 lies in memory as B, G, R, A.
  p.format = bgra ? (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AV_PIX_FMT_BGRA : AV_PIX_FMT_ARGB)
                  : AV_PIX_FMT_RGBA;
  p.width = keep.width();
  p.height = keep.height();
  p.data[0] = keep.constBits();
  p.linesize[0] = int(keep.bytesPerLine());
  return p;
}

}  // namespace

MediaResult<bool> MovieWriter::appendVideo(const QImage& picture,
                                           const MediaTime& presentationTime) {
  if (picture.isNull()) return failed(QStringLiteral("The picture or its time is not valid."));
  QImage keep;
  return impl_->encodePicture(pictureOf(picture, keep), presentationTime);
}

namespace {

MovieWriter::SourcePicture pictureOf(const AVFrame* f) {
  MovieWriter::SourcePicture p;
  p.format = swsWithoutJ(AVPixelFormat(f->format));
  const YuvColour colour = sourceColour(f);
  p.fullRange = colour.fullRange;
  p.matrix = colour.matrix;
  p.width = f->width;
  p.height = f->height;
  for (int i = 0; i < 4; ++i) {
    p.data[i] = f->data[i];
    p.linesize[i] = f->linesize[i];
  }
  return p;
}

// Whether `f` is already what the encoder takes: its format and size, and
// samples that read (by the colour rule) as the stream is tagged: limited
// range, the output's matrix.
bool isEncoderReady(const AVFrame* f, AVPixelFormat format, int width, int height,
                    const OutputColour& out) {
  if (!f || f->hw_frames_ctx || f->format != format || f->width != width || f->height != height)
    return false;
  const YuvColour colour = sourceColour(f);
  return !colour.fullRange && colour.matrix == out.matrix;
}

}  // namespace

MediaResult<bool> MovieWriter::appendVideo(const VideoFrame& frame,
                                           const MediaTime& presentationTime) {
  if (frame.isNull()) return failed(QStringLiteral("The picture or its time is not valid."));
  if (!frame.frame) return appendVideo(frame.image, presentationTime);
  const AVFrame* f = frame.frame.get();
  if (f->hw_frames_ctx || f->width <= 0 || f->height <= 0)
    return failed(QStringLiteral("The picture could not be converted."));
  Impl& m = *impl_;
  if (m.venc && isEncoderReady(f, m.venc->pix_fmt, m.venc->width, m.venc->height, m.colour))
    return m.encodeReady(f, presentationTime);
  return m.encodePicture(pictureOf(f), presentationTime);
}

VideoFrame MovieWriter::toEncoderFormat(const VideoFrame& frame,
                                        const MovieVideoSettings& settings) {
  const AVPixelFormat format = encoderFormat(settings.codec);
  if (frame.isNull() || settings.width <= 0 || settings.height <= 0) return frame;
  const OutputColour colour = colourOf(settings);
  if (isEncoderReady(frame.frame.get(), format, settings.width, settings.height, colour))
    return frame;
  if (frame.frame && frame.frame->hw_frames_ctx) return frame;
  QImage keep;
  const SourcePicture p = frame.frame ? pictureOf(frame.frame.get()) : pictureOf(frame.image, keep);
  // One converter per thread (the compositor's lanes call this at once).
  thread_local SwsContextPtr sws;
  sws.reset(sws_getCachedContext(sws.release(), p.width, p.height, AVPixelFormat(p.format),
                                 settings.width, settings.height, format, SWS_BICUBIC, nullptr,
                                 nullptr, nullptr));
  if (!sws) return frame;
  setOutputColour(sws.get(), p, colour);
  AVFrame* out = av_frame_alloc();
  out->format = format;
  out->width = settings.width;
  out->height = settings.height;
  if (av_frame_get_buffer(out, 0) < 0) {
    av_frame_free(&out);
    return frame;
  }
  sws_scale(sws.get(), p.data, p.linesize, 0, p.height, out->data, out->linesize);
  tagColour(out, colour);
  return VideoFrame::adopt(out, frame.sourceSeconds);
}

MediaResult<bool> MovieWriter::appendAudio(const float* samples, int frames) {
  Impl& m = *impl_;
  if (!m.aenc) return failed(QStringLiteral("This movie has no sound track."));
  if (frames <= 0) return true;
  std::vector<uint8_t*> planes(2, nullptr);
  if (av_samples_alloc(planes.data(), nullptr, 2, frames, m.aenc->sample_fmt, 0) < 0)
    return failed(QStringLiteral("Out of memory."));
  const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
  const int made = swr_convert(m.swr.get(), planes.data(), frames, in, frames);
  if (made > 0) av_audio_fifo_write(m.fifo.get(), reinterpret_cast<void**>(planes.data()), made);
  av_freep(&planes[0]);
  return m.encodeAudioFrames(false);
}

MediaResult<bool> MovieWriter::finish(const MediaTime& endTime) {
  Impl& m = *impl_;
  if (m.aenc) {
    auto a = m.encodeAudioFrames(true);
    if (!a) return a;
    avcodec_send_frame(m.aenc.get(), nullptr);
    auto d = m.drain(m.aenc.get(), m.ast);
    if (!d) return d;
  }
  if (m.venc) {
    avcodec_send_frame(m.venc.get(), nullptr);
    auto d = m.drain(m.venc.get(), m.vst);
    if (!d) return d;
    if (m.held) {
      const int64_t end =
          endTime.isNumeric() ? endTime.convertScale(m.vtimescale).value : m.lastPts + 1;
      // The MOV muxer's track lasts the sum of its packets' durations in
      // decoding order (each the step to the next decoding time, the last
      // its own), and a reader states the packet count over that sum as the
      // frame rate; the track's presentation ends at the latest presentation
      // time plus duration. So the last packet in decoding order (with
      // B-frames not the last picture shown) is given what takes the
      // decoding times, counted from the first picture's time, to the end.
      const int64_t lastDts = m.held->dts != AV_NOPTS_VALUE ? m.held->dts : m.held->pts;
      const bool decodeTimes =
          lastDts != AV_NOPTS_VALUE && m.firstDts != AV_NOPTS_VALUE && m.firstPts != AV_NOPTS_VALUE;
      const int64_t from = decodeTimes                     ? lastDts - m.firstDts + m.firstPts
                           : m.held->pts != AV_NOPTS_VALUE ? m.held->pts
                                                           : m.lastPts;
      m.held->duration = std::max<int64_t>(1, end - from);
      auto w = m.writePacket(m.held.get(), m.venc.get(), m.vst);
      if (!w) return w;
      m.held.reset();
    }
  }
  const int t = av_write_trailer(m.out.get());
  if (t < 0) return failed(QStringLiteral("The movie could not be finished: %1").arg(avText(t)));
  const int c = avio_closep(&m.out->pb);
  if (c < 0) return failed(QStringLiteral("The movie could not be closed: %1").arg(avText(c)));
  return true;
}
