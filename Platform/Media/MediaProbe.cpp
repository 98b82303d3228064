#include "Platform/Media/MediaProbe.h"

#include "Platform/Media/ExifTags.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/HeifStill.h"
#include "Platform/Media/PictureFilters.h"
#include "Platform/Media/PictureHeader.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/parseutils.h>
}

namespace {

// Container length, else the longest stream's; nullopt when neither is known.
std::optional<double> durationSeconds(const AVFormatContext* ctx) {
  if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
    return double(ctx->duration) / AV_TIME_BASE;
  double longest = 0;
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* st = ctx->streams[i];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
      longest = std::max(longest, double(st->duration) * av_q2d(st->time_base));
  }
  if (longest > 0 && std::isfinite(longest)) return longest;
  return std::nullopt;
}

double frameRate(const AVStream* st) {
  for (const AVRational r : {st->avg_frame_rate, st->r_frame_rate})
    if (r.num > 0 && r.den > 0) return av_q2d(r);
  return 0;
}

std::optional<QDateTime> parseCreationTime(const AVDictionary* metadata) {
  const AVDictionaryEntry* tag = av_dict_get(metadata, "creation_time", nullptr, 0);
  if (!tag || !tag->value) return std::nullopt;
  int64_t micros = 0;
  if (av_parse_time(&micros, tag->value, 0) < 0) return std::nullopt;
  const QDateTime when = QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::UTC);
  if (!when.isValid()) return std::nullopt;
  return when;
}

// The first make and model named by the tags of `metadata`, where not
// already known. Keys compare in lower case; empty values are skipped.
void readCameraTags(const AVDictionary* metadata, MediaInfo& info) {
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = av_dict_get(metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
    if (!tag->key || !tag->value || !*tag->value) continue;
    const QString key = QString::fromUtf8(tag->key).toLower();
    const QString value = QString::fromUtf8(tag->value);
    if (!info.cameraMake &&
        (key.endsWith(QLatin1String("make")) || key.contains(QLatin1String("manufacturer"))))
      info.cameraMake = value;
    if (!info.cameraModel && key.endsWith(QLatin1String("model"))) info.cameraModel = value;
  }
}

void readStillCamera(MediaInfo& info) {
  const ExifTags::Camera camera = ExifTags::camera(info.path);
  if (!info.cameraMake) info.cameraMake = camera.make;
  if (!info.cameraModel) info.cameraModel = camera.model;
}

// Audio packets read before a sound that never decodes is given up on.
constexpr int kMostSoundPackets = 256;

QString quoted(const FormatContext& fc) {
  return QLatin1Char('"') + fc.file().name + QLatin1Char('"');
}

MediaError noSound(const FormatContext& fc, const QString& why) {
  const MediaError stopped = fc.failure(MediaErrorKind::NotMedia);
  if (stopped.kind != MediaErrorKind::NotMedia) return stopped;
  return MediaError{MediaErrorKind::NotMedia,
                    quoted(fc) + QStringLiteral(" has no sound that could be decoded: ") + why};
}

// Decodes up to the first sound of `stream`: ok when one frame with
// samples comes out. Other streams are discarded from then on.
MediaResult<bool> decodeFirstSound(FormatContext& fc, int stream) {
  AVFormatContext* ctx = fc.get();
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVCodecParameters* par = ctx->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (!codec)
    return noSound(fc, QStringLiteral("no decoder for its format (%1).")
                           .arg(QString::fromUtf8(avcodec_get_name(par->codec_id))));
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), par) < 0)
    return noSound(fc, QStringLiteral("its decoder could not be set up."));
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
    return noSound(fc, QStringLiteral("its decoder refused the stream's settings."));
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return noSound(fc, QStringLiteral("out of memory."));
  const auto received = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const bool some = frame->nb_samples > 0;
      av_frame_unref(frame.get());
      if (some) return true;
    }
    return false;
  };
  int packets = 0;
  while (packets < kMostSoundPackets) {
    const int read = av_read_frame(ctx, packet.get());
    if (read < 0) break;
    if (packet->stream_index == stream) {
      ++packets;
      avcodec_send_packet(decoder.get(), packet.get());
    }
    av_packet_unref(packet.get());
    if (received()) return true;
  }
  avcodec_send_packet(decoder.get(), nullptr);
  if (received()) return true;
  if (packets == 0) return noSound(fc, QStringLiteral("its sound track holds no samples."));
  return noSound(fc, QStringLiteral("none of its first %1 sound packets decoded.").arg(packets));
}

// When the first picture of `stream` that decodes is shown, in seconds from
// the stream's start, searching the pictures shown in its first
// kFirstPictureWindow seconds. Packets are decoded from the start in
// decoding order; a damaged packet is skipped and a picture the decoder
// marks corrupt does not count. One decoder thread: probes run many files
// at once. Errors: NoFrame (no decoder, or nothing decodes in the window;
// past the window the message says so), TimedOut, Cancelled.
MediaResult<double> firstPictureSeconds(FormatContext& fc, int stream) {
  AVFormatContext* ctx = fc.get();
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    ctx->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  const AVStream* st = ctx->streams[stream];
  const AVCodec* codec = pictureDecoder(st);
  if (!codec) return fc.failure(MediaErrorKind::NoFrame);
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0)
    return fc.failure(MediaErrorKind::NoFrame);
  decoder->pkt_timebase = st->time_base;
  decoder->thread_count = 1;
  decoder->max_pixels = PictureHeader::kMaxPixels;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return fc.failure(MediaErrorKind::NoFrame);
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!packet || !frame) return fc.failure(MediaErrorKind::NoFrame);

  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  const double timeBase = av_q2d(st->time_base);
  const double rate = frameRate(st) > 0 ? frameRate(st) : 25.0;
  const auto seconds = [&](int64_t ts) { return std::max(0.0, double(ts - start) * timeBase); };
  int packets = 0;
  // A packet without times is placed by its count at the stream's rate.
  double lastPacketSeconds = 0;
  const auto received = [&]() -> std::optional<double> {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const bool corrupt = frame->flags & AV_FRAME_FLAG_CORRUPT;
      const int64_t ts = frame->best_effort_timestamp;
      av_frame_unref(frame.get());
      if (!corrupt) return ts != AV_NOPTS_VALUE ? seconds(ts) : lastPacketSeconds;
    }
    return std::nullopt;
  };
  bool pastWindow = false;
  for (;;) {
    if (fc.deadline().shouldStop()) return fc.failure(MediaErrorKind::NoFrame);
    const int read = av_read_frame(ctx, packet.get());
    if (read == AVERROR(EAGAIN)) continue;  // the deadline bounds the retries
    if (read < 0) break;
    if (packet->stream_index != stream) {
      av_packet_unref(packet.get());
      continue;
    }
    ++packets;
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    lastPacketSeconds = ts != AV_NOPTS_VALUE ? seconds(ts) : (packets - 1) / rate;
    if (lastPacketSeconds > MediaProbe::kFirstPictureWindow) {
      pastWindow = true;
      av_packet_unref(packet.get());
      break;
    }
    avcodec_send_packet(decoder.get(), packet.get());  // a refused packet is a damaged one
    av_packet_unref(packet.get());
    if (const auto shown = received()) return *shown;
  }
  avcodec_send_packet(decoder.get(), nullptr);  // the pictures the decoder holds back
  if (const auto shown = received()) return *shown;
  const MediaError stopped = fc.failure(MediaErrorKind::NoFrame);
  if (!pastWindow || stopped.kind != MediaErrorKind::NoFrame) return stopped;
  return MediaError{MediaErrorKind::NoFrame,
                    quoted(fc) + QStringLiteral(" has no picture that decodes in its first %1 s.")
                                     .arg(MediaProbe::kFirstPictureWindow)};
}

// A picture of the video track's opening decodes (its time goes into
// `info`), else, without video, the first sound.
MediaResult<bool> checkDecodes(FormatContext& fc, MediaInfo& info,
                               std::chrono::milliseconds budget) {
  fc.deadline().restart(budget);
  if (!info.hasVideo) return decodeFirstSound(fc, fc.audioStream());
  auto first = firstPictureSeconds(fc, fc.videoStream());
  if (!first) return first.error();
  info.firstPictureSeconds = first.value();
  return true;
}

}  // namespace

namespace MediaProbe {

MediaResult<MediaInfo> probe(const QString& path, const Options& options) {
  if (HeifStill::handles(path)) {
    auto still = HeifStill::probe(path);
    if (still) readStillCamera(still.value());
    return still;
  }
  auto opened = FormatContext::open(path, {options.timeout, options.cancel});
  if (!opened) return opened.error();
  auto info = describe(opened.value());
  if (!info || !options.decodeFirst || info.value().isImage) return info;
  if (auto decodes = checkDecodes(opened.value(), info.value(), options.timeout); !decodes)
    return decodes.error();
  return info;
}

MediaResult<MediaInfo> describe(FormatContext& fc) {
  const AVFormatContext* ctx = fc.get();

  MediaInfo info;
  info.path = fc.file().path;
  info.fileSize = fc.file().size;
  info.fileCreationDate = fc.file().birthTime;
  info.creationDate = parseCreationTime(ctx->metadata);
  info.isImage = fc.isImage();
  readCameraTags(ctx->metadata, info);
  for (unsigned i = 0; i < ctx->nb_streams; ++i) readCameraTags(ctx->streams[i]->metadata, info);

  const int video = fc.videoStream();
  info.hasVideo = video >= 0;
  info.hasAudio = fc.audioStream() >= 0;
  if (info.hasAudio) info.audioSampleRate = ctx->streams[fc.audioStream()]->codecpar->sample_rate;
  for (unsigned i = 0; i < ctx->nb_streams; ++i)
    if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++info.soundTracks;
  const int picture = fc.pictureStream();
  if (picture >= 0 && !info.creationDate)
    info.creationDate = parseCreationTime(ctx->streams[picture]->metadata);

  if (info.isImage) {
    // An image demuxer claims files by name alone, so only a decoded picture
    // proves an image; it also carries the EXIF orientation.
    auto decoded = picture >= 0 ? decodeNearest(fc, picture, 0)
                                : MediaResult<FramePtr>(fc.failure(MediaErrorKind::NotMedia));
    if (!decoded) {
      const MediaErrorKind kind = decoded.error().kind;
      const bool stopped = kind == MediaErrorKind::TimedOut || kind == MediaErrorKind::Cancelled;
      return stopped ? decoded.error() : fc.failure(MediaErrorKind::NotMedia);
    }
    info.naturalSize = pictureSize(fc, picture, decoded.value().get());
    info.preferredTransform =
        pictureTransform(fc, picture, decoded.value().get(), info.naturalSize);
    info.size = info.preferredTransform.mapSize(info.naturalSize);
    if (info.size.isEmpty()) return fc.failure(MediaErrorKind::NotMedia);
    readStillCamera(info);
    return info;
  }
  if (picture >= 0) {
    info.naturalSize = fc.naturalSize(picture);
    info.preferredTransform = fc.preferredTransform(picture);
    info.size = info.preferredTransform.mapSize(info.naturalSize);
  }
  if (!info.hasVideo && !info.hasAudio) return fc.failure(MediaErrorKind::NotMedia);
  if (const auto seconds = durationSeconds(ctx)) {
    info.duration = *seconds;
    info.durationValid = true;
  }
  if (info.hasVideo) {
    info.nominalFrameRate = frameRate(ctx->streams[video]);
    info.hdr = PictureFilters::isHdrTransfer(ctx->streams[video]->codecpar->color_trc);
  }
  return info;
}

QCoro::Task<MediaResult<MediaInfo>> probeAsync(QString path, Options options) {
  // A named future: g++ 12 destroys a capturing lambda twice when it is a
  // temporary inside a co_await expression.
  auto work = QtConcurrent::run([path, options] { return probe(path, options); });
  co_return co_await work;
}

}  // namespace MediaProbe
