#include "Platform/Media/ExportProbe.h"

#include "Platform/Media/FfmpegOwners.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/LoudnessMeter.h"
#include "Platform/Media/MediaProbe.h"
#include "Platform/Workers.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ExportProbe {
namespace {

double roundTo(double value, double scale) { return std::round(value * scale) / scale; }
double oneDecimal(double value) { return roundTo(value, 10); }

QString avText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return QString::fromUtf8(buf);
}

constexpr int kRate = 48000;
constexpr int kBlockFrames = 19200;    // 0.4 s at 48 kHz
constexpr double kSilentBlock = 1e-9;  // mean square, -90 dB
constexpr double kMinBlackRun = 0.25;  // seconds

// Peak and RMS of the channel average, silent 0.4 s blocks, and BS.1770
// loudness, fed in whole frames at 48 kHz.
class AudioLevels {
 public:
  explicit AudioLevels(int channels) : channels_(channels), loudness_(channels, kRate) {}

  void add(const float* samples, int64_t frames) {
    loudness_.add(samples, frames);
    for (int64_t f = 0; f < frames; ++f) {
      const float* s = samples + f * channels_;
      float sum = 0;
      for (int c = 0; c < channels_; ++c) {
        sum += s[c];
        peak_ = std::max(peak_, std::fabs(s[c]));
      }
      const float mean = sum / float(channels_);
      const double square = double(mean * mean);
      sumSquares_ += square;
      blockSum_ += square;
      ++frames_;
      if (++blockFrames_ == kBlockFrames) {
        const bool silent = blockSum_ / kBlockFrames < kSilentBlock;
        if (silent) {
          ++silentBlocks_;
          const double start = double(blockIndex_) * 0.4;
          if (!stretches_.isEmpty() && std::fabs(stretches_.last().end - start) < 1e-9)
            stretches_.last().end = start + 0.4;
          else
            stretches_.append({start, start + 0.4});
        }
        ++blockIndex_;
        blockSum_ = 0;
        blockFrames_ = 0;
      }
    }
  }

  std::optional<AudioSummary> summary() const {
    if (frames_ == 0) return std::nullopt;
    AudioSummary s;
    s.channels = channels_;
    s.sampleRate = kRate;
    const double rms = std::sqrt(sumSquares_ / double(frames_));
    s.peakDbfs = oneDecimal(20 * std::log10(std::max(double(peak_), 1e-6)));
    s.rmsDbfs = oneDecimal(20 * std::log10(std::max(rms, 1e-6)));
    if (auto lufs = loudness_.integrated()) s.integratedLufsEstimate = oneDecimal(*lufs);
    s.silentSeconds = oneDecimal(silentBlocks_ * 0.4);
    for (Stretch st : stretches_)
      s.silentStretches.append({oneDecimal(st.start), oneDecimal(st.end)});
    return s;
  }

 private:
  int channels_;
  LoudnessMeter loudness_;
  float peak_ = 0;
  double sumSquares_ = 0;
  int64_t frames_ = 0;
  double blockSum_ = 0;
  int blockFrames_ = 0;
  int64_t blockIndex_ = 0;
  int silentBlocks_ = 0;
  QList<Stretch> stretches_;
};

// The code text of a track: the container's sample-entry code where it is
// a printable four-character code (avc1, hvc1, apcn), else the usual code
// of the codec. Sound is named as the platform's media subtypes name it
// ("aac", "lpcm"), not by the container's sample entry ("mp4a", "sowt").
std::optional<QString> codecName(const AVCodecParameters* par) {
  auto trimmed = [](QString s) -> std::optional<QString> {
    s = s.trimmed();
    if (s.isEmpty()) return std::nullopt;
    return s;
  };
  if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
    switch (par->codec_id) {
      case AV_CODEC_ID_AAC:
        return QStringLiteral("aac");
      case AV_CODEC_ID_MP3:
        return QStringLiteral(".mp3");
      case AV_CODEC_ID_AC3:
        return QStringLiteral("ac-3");
      case AV_CODEC_ID_EAC3:
        return QStringLiteral("ec-3");
      case AV_CODEC_ID_ALAC:
        return QStringLiteral("alac");
      case AV_CODEC_ID_FLAC:
        return QStringLiteral("flac");
      case AV_CODEC_ID_OPUS:
        return QStringLiteral("opus");
      default:
        break;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
    if (d && QByteArray(d->name).startsWith("pcm_")) return QStringLiteral("lpcm");
  }
  const uint32_t tag = par->codec_tag;
  if (tag) {
    QString text;
    bool printable = true;
    for (int i = 0; i < 4; ++i) {
      const char c = char((tag >> (8 * i)) & 0xff);  // first byte first
      if (c < 0x20 || c > 0x7e) printable = false;
      text += QLatin1Char(c);
    }
    if (printable && par->codec_type == AVMEDIA_TYPE_VIDEO) return trimmed(text);
  }
  switch (par->codec_id) {
    case AV_CODEC_ID_H264:
      return QStringLiteral("avc1");
    case AV_CODEC_ID_HEVC:
      return QStringLiteral("hvc1");
    case AV_CODEC_ID_PRORES:
      return QStringLiteral("apcn");
    case AV_CODEC_ID_VP9:
      return QStringLiteral("vp09");
    case AV_CODEC_ID_AV1:
      return QStringLiteral("av01");
    case AV_CODEC_ID_MPEG4:
      return QStringLiteral("mp4v");
    case AV_CODEC_ID_MJPEG:
      return QStringLiteral("jpeg");
    default:
      return std::nullopt;
  }
}

CodecContextPtr openDecoder(const AVStream* st, QString* error) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    *error = QStringLiteral("No decoder for this track");
    return {};
  }
  CodecContextPtr c(avcodec_alloc_context3(codec));
  avcodec_parameters_to_context(c.get(), st->codecpar);
  c->pkt_timebase = st->time_base;
  c->thread_count = 0;
  const int opened = avcodec_open2(c.get(), codec, nullptr);
  if (opened < 0) {
    *error = avText(opened);
    return {};
  }
  return c;
}

// Whether a picture is black: at least 98 % of a small grey thumbnail at
// or below 10 % of full scale.
class BlackTest {
 public:
  bool isBlack(const AVFrame* f) {
    constexpr int W = 64, H = 36;
    sws_.reset(sws_getCachedContext(sws_.release(), f->width, f->height, AVPixelFormat(f->format),
                                    W, H, AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr));
    if (!sws_) return false;
    // swscale may write a little past a line: room to spare.
    grey_.assign(size_t(W) * (H + 1) + 64, 0);
    uint8_t* dst[4] = {grey_.data(), nullptr, nullptr, nullptr};
    int stride[4] = {W, 0, 0, 0};
    sws_scale(sws_.get(), f->data, f->linesize, 0, f->height, dst, stride);
    int dark = 0;
    for (int i = 0; i < W * H; ++i) dark += grey_[size_t(i)] <= 26;
    return dark >= (W * H * 98) / 100;
  }

 private:
  SwsContextPtr sws_;
  std::vector<uint8_t> grey_;
};

struct DecodePass {
  int64_t frames = 0;
  std::optional<QString> error;
  QList<Stretch> black;
};

// Every packet of `stream` decoded; a read error, a decoder error or a
// stream that ends before its stated length is a failure.
DecodePass decodeEveryFrame(FormatContext& fc, int stream) {
  DecodePass pass;
  AVFormatContext* ctx = fc.get();
  const AVStream* st = ctx->streams[stream];
  QString why;
  CodecContextPtr dec = openDecoder(st, &why);
  if (!dec) {
    pass.error = why;
    return pass;
  }
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  BlackTest black;
  const double tb = av_q2d(st->time_base);
  double lastEnd = 0;
  std::optional<double> blackStart;
  double blackEnd = 0;
  auto closeBlack = [&] {
    if (blackStart && blackEnd - *blackStart >= kMinBlackRun - 1e-6)
      pass.black.append({roundTo(*blackStart, 1000), roundTo(blackEnd, 1000)});
    blackStart.reset();
  };
  const double frameDuration =
      st->avg_frame_rate.num > 0 ? 1.0 / av_q2d(st->avg_frame_rate) : 1.0 / 30;
  auto receive = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(dec.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        pass.error = avText(r);
        return false;
      }
      ++pass.frames;
      const int64_t pts = frame->best_effort_timestamp;
      const double start =
          pts == AV_NOPTS_VALUE
              ? lastEnd
              : double(pts - std::max<int64_t>(
                                 0, st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time)) *
                    tb;
      const double duration =
          frame->pkt_duration > 0 ? double(frame->pkt_duration) * tb : frameDuration;
      lastEnd = std::max(lastEnd, start + duration);
      if (black.isBlack(frame.get())) {
        if (!blackStart) blackStart = start;
        blackEnd = start + duration;
      } else {
        closeBlack();
      }
      av_frame_unref(frame.get());
    }
  };
  bool readFailed = false;
  for (;;) {
    fc.deadline().restart(std::chrono::milliseconds(10000));
    const int r = av_read_frame(ctx, pkt.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      pass.error =
          fc.deadline().shouldStop() ? QStringLiteral("The file took too long to read") : avText(r);
      readFailed = true;
      break;
    }
    if (pkt->stream_index == stream) {
      const bool corrupt = pkt->flags & AV_PKT_FLAG_CORRUPT;
      const int s = avcodec_send_packet(dec.get(), pkt.get());
      av_packet_unref(pkt.get());
      if ((s < 0 && s != AVERROR(EAGAIN)) || corrupt) {
        pass.error = s < 0 ? avText(s) : QStringLiteral("Damaged picture data");
        readFailed = true;
        break;
      }
      if (!receive()) {
        readFailed = true;
        break;
      }
    } else {
      av_packet_unref(pkt.get());
    }
  }
  if (!readFailed) {
    avcodec_send_packet(dec.get(), nullptr);
    if (!receive()) readFailed = true;
  }
  closeBlack();
  if (readFailed) {
    if (!pass.error || pass.error->isEmpty())
      pass.error = QStringLiteral("Decode failed after %1 frames").arg(pass.frames);
    return pass;
  }
  if (pass.frames == 0) {
    pass.error = QStringLiteral("No decodable video frames");
    return pass;
  }
  // Truncation: the pictures end well before the length the file states.
  double stated = 0;
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE)
    stated = double(st->duration) * tb;
  else if (ctx->duration > 0)
    stated = double(ctx->duration) / AV_TIME_BASE;
  if (stated > 0 && lastEnd + std::max(2 * frameDuration, 0.1) < stated)
    pass.error = QStringLiteral("Decode failed after %1 frames").arg(pass.frames);
  return pass;
}

std::optional<AudioSummary> summarizeAudio(FormatContext& fc, int stream) {
  AVFormatContext* ctx = fc.get();
  const AVStream* st = ctx->streams[stream];
  QString why;
  CodecContextPtr dec = openDecoder(st, &why);
  if (!dec) return std::nullopt;
  int channels = st->codecpar->ch_layout.nb_channels;
  if (channels <= 0) channels = 1;
  AVChannelLayout in{};
  if (av_channel_layout_check(&dec->ch_layout) && dec->ch_layout.nb_channels == channels)
    av_channel_layout_copy(&in, &dec->ch_layout);
  else
    av_channel_layout_default(&in, channels);
  AVChannelLayout out{};
  av_channel_layout_copy(&out, &in);
  SwrContext* raw = nullptr;
  const int inRate = dec->sample_rate > 0 ? dec->sample_rate : kRate;
  const bool made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLT, kRate, &in, dec->sample_fmt,
                                        inRate, 0, nullptr) >= 0;
  av_channel_layout_uninit(&in);
  av_channel_layout_uninit(&out);
  SwrContextPtr swr(raw);
  if (!made || swr_init(swr.get()) < 0) return std::nullopt;

  AudioLevels levels(channels);
  std::vector<float> buffer;
  PacketPtr pkt(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  auto convert = [&](const AVFrame* f) {
    const int room = int(swr_get_out_samples(swr.get(), f ? f->nb_samples : 0));
    if (room <= 0) return;
    buffer.resize(size_t(room) * channels);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    const int n = swr_convert(swr.get(), outPlanes, room,
                              f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                              f ? f->nb_samples : 0);
    if (n > 0) levels.add(buffer.data(), n);
  };
  auto receive = [&] {
    while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
      convert(frame.get());
      av_frame_unref(frame.get());
    }
  };
  // A read or decode failure part-way: the summary covers what was read.
  for (;;) {
    fc.deadline().restart(std::chrono::milliseconds(10000));
    if (av_read_frame(ctx, pkt.get()) < 0) break;
    if (pkt->stream_index == stream) {
      const int s = avcodec_send_packet(dec.get(), pkt.get());
      av_packet_unref(pkt.get());
      if (s < 0 && s != AVERROR(EAGAIN) && s != AVERROR_INVALIDDATA) break;
      receive();
    } else {
      av_packet_unref(pkt.get());
    }
  }
  avcodec_send_packet(dec.get(), nullptr);
  receive();
  convert(nullptr);
  return levels.summary();
}

}  // namespace

std::optional<AudioSummary> summarizeSamples(const float* interleaved, int64_t frames,
                                             int channels) {
  if (channels <= 0) return std::nullopt;
  AudioLevels levels(channels);
  levels.add(interleaved, frames);
  return levels.summary();
}

Report probeNow(const QString& path) {
  Report report;
  report.path = path;
  const QFileInfo info(path);
  if (info.exists() && info.isFile()) report.fileSizeBytes = info.size();

  auto opened = FormatContext::open(path, {});
  int video = -1, audio = -1;
  if (opened) {
    FormatContext& fc = opened.value();
    if (auto described = MediaProbe::describe(fc)) {
      const MediaInfo& m = described.value();
      if (m.durationValid && std::isfinite(m.duration) && m.duration > 0)
        report.durationSeconds = roundTo(m.duration, 1000);
    } else if (fc.get()->duration > 0) {
      report.durationSeconds = roundTo(double(fc.get()->duration) / AV_TIME_BASE, 1000);
    }
    video = fc.isImage() ? -1 : fc.videoStream();
    audio = fc.audioStream();
    if (video >= 0) {
      const AVStream* st = fc.get()->streams[video];
      const QSize natural = fc.naturalSize(video);
      if (!natural.isEmpty()) {
        const AffineTransform t = fc.preferredTransform(video);
        const QRectF turned = t.toQTransform().mapRect(QRectF(QPointF(0, 0), QSizeF(natural)));
        if (std::isfinite(turned.width()) && std::isfinite(turned.height())) {
          report.width = int(std::lround(std::fabs(turned.width())));
          report.height = int(std::lround(std::fabs(turned.height())));
        }
      }
      const double rate =
          st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? av_q2d(st->avg_frame_rate) : 0;
      report.fps = roundTo(double(float(rate)), 1000);
      report.videoCodec = codecName(st->codecpar);
      QElapsedTimer clock;
      clock.start();
      const DecodePass pass = decodeEveryFrame(fc, video);
      report.decodeSeconds = roundTo(double(clock.nsecsElapsed()) / 1e9, 1000);
      report.framesDecoded = pass.frames;
      report.decodeError = pass.error;
      report.decodeOK = !pass.error;
      report.blackStretches = pass.black;
    }
  }
  if (video < 0) {
    report.decodeOK = report.durationSeconds > 0;
    if (!report.decodeOK)
      report.decodeError = QStringLiteral("No video track and no readable duration");
  }
  if (opened && audio >= 0) {
    report.audioCodec = codecName(opened.value().get()->streams[audio]->codecpar);
    // Its own reader, from the start of the file.
    if (auto again = FormatContext::open(path, {}))
      report.audio = summarizeAudio(again.value(), audio);
  }
  return report;
}

QCoro::Task<Report> probe(QUrl url) {
  const QString path = url.isLocalFile() ? url.toLocalFile() : url.path();
  // A named future: no temporary with a destructor lives across the
  // suspension.
  QFuture<Report> work = Workers::movieReads().run([path] { return probeNow(path); });
  co_return co_await work;
}

namespace {

QJsonArray stretchesJson(const QList<Stretch>& list) {
  QJsonArray out;
  for (const Stretch& s : list) out.append(QJsonObject{{"start", s.start}, {"end", s.end}});
  return out;
}

bool readStretches(const QJsonValue& v, QList<Stretch>* out) {
  if (!v.isArray()) return false;
  for (const QJsonValue& item : v.toArray()) {
    const QJsonObject o = item.toObject();
    if (!o.value("start").isDouble() || !o.value("end").isDouble()) return false;
    out->append({o.value("start").toDouble(), o.value("end").toDouble()});
  }
  return true;
}

}  // namespace

QJsonObject toJson(const AudioSummary& s) {
  QJsonObject o{
      {"channels", s.channels},           {"sampleRate", s.sampleRate},
      {"peakDbfs", s.peakDbfs},           {"rmsDbfs", s.rmsDbfs},
      {"silentSeconds", s.silentSeconds}, {"silentStretches", stretchesJson(s.silentStretches)}};
  if (s.integratedLufsEstimate) o.insert("integratedLufsEstimate", *s.integratedLufsEstimate);
  return o;
}

QJsonObject toJson(const Report& r) {
  QJsonObject o{{"path", r.path},
                {"fileSizeBytes", double(r.fileSizeBytes)},
                {"durationSeconds", r.durationSeconds},
                {"decodeOK", r.decodeOK},
                {"framesDecoded", double(r.framesDecoded)},
                {"decodeSeconds", r.decodeSeconds}};
  if (r.width) o.insert("width", *r.width);
  if (r.height) o.insert("height", *r.height);
  if (r.fps) o.insert("fps", *r.fps);
  if (r.videoCodec) o.insert("videoCodec", *r.videoCodec);
  if (r.audioCodec) o.insert("audioCodec", *r.audioCodec);
  if (r.decodeError) o.insert("decodeError", *r.decodeError);
  if (r.blackStretches) o.insert("blackStretches", stretchesJson(*r.blackStretches));
  if (r.audio) o.insert("audio", toJson(*r.audio));
  return o;
}

std::optional<Report> reportFromJson(const QJsonObject& o, QString* error) {
  auto fail = [&](const char* key) -> std::optional<Report> {
    if (error) *error = QString::fromLatin1(key);
    return std::nullopt;
  };
  Report r;
  if (!o.value("path").isString()) return fail("path");
  r.path = o.value("path").toString();
  for (const char* key : {"fileSizeBytes", "durationSeconds", "framesDecoded", "decodeSeconds"})
    if (!o.value(key).isDouble()) return fail(key);
  if (!o.value("decodeOK").isBool()) return fail("decodeOK");
  r.fileSizeBytes = int64_t(o.value("fileSizeBytes").toDouble());
  r.durationSeconds = o.value("durationSeconds").toDouble();
  r.framesDecoded = int64_t(o.value("framesDecoded").toDouble());
  r.decodeSeconds = o.value("decodeSeconds").toDouble();
  r.decodeOK = o.value("decodeOK").toBool();
  auto optInt = [&](const char* key, std::optional<int>* out) {
    if (!o.contains(key)) return true;
    if (!o.value(key).isDouble()) return false;
    *out = o.value(key).toInt();
    return true;
  };
  auto optText = [&](const char* key, std::optional<QString>* out) {
    if (!o.contains(key)) return true;
    if (!o.value(key).isString()) return false;
    *out = o.value(key).toString();
    return true;
  };
  if (!optInt("width", &r.width)) return fail("width");
  if (!optInt("height", &r.height)) return fail("height");
  if (o.contains("fps")) {
    if (!o.value("fps").isDouble()) return fail("fps");
    r.fps = o.value("fps").toDouble();
  }
  if (!optText("videoCodec", &r.videoCodec)) return fail("videoCodec");
  if (!optText("audioCodec", &r.audioCodec)) return fail("audioCodec");
  if (!optText("decodeError", &r.decodeError)) return fail("decodeError");
  if (o.contains("blackStretches")) {
    QList<Stretch> list;
    if (!readStretches(o.value("blackStretches"), &list)) return fail("blackStretches");
    r.blackStretches = list;
  }
  if (o.contains("audio")) {
    const QJsonValue av = o.value("audio");
    if (!av.isObject()) return fail("audio");
    const QJsonObject a = av.toObject();
    AudioSummary s;
    if (!a.value("channels").isDouble()) return fail("audio.channels");
    for (const char* key : {"sampleRate", "peakDbfs", "rmsDbfs", "silentSeconds"})
      if (!a.value(key).isDouble()) return fail("audio");
    s.channels = a.value("channels").toInt();
    s.sampleRate = a.value("sampleRate").toDouble();
    s.peakDbfs = a.value("peakDbfs").toDouble();
    s.rmsDbfs = a.value("rmsDbfs").toDouble();
    s.silentSeconds = a.value("silentSeconds").toDouble();
    if (a.contains("integratedLufsEstimate")) {
      if (!a.value("integratedLufsEstimate").isDouble())
        return fail("audio.integratedLufsEstimate");
      s.integratedLufsEstimate = a.value("integratedLufsEstimate").toDouble();
    }
    if (a.contains("silentStretches") &&
        !readStretches(a.value("silentStretches"), &s.silentStretches))
      return fail("audio.silentStretches");
    r.audio = s;
  }
  return r;
}

}  // namespace ExportProbe
