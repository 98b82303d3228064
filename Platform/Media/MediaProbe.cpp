#include "Platform/Media/MediaProbe.h"

#include "Platform/Media/ExifTags.h"
#include "Platform/Media/FormatOpen.h"
#include "Platform/Media/FrameDecode.h"
#include "Platform/Media/HeifStill.h"

#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

extern "C" {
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
  return describe(opened.value());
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
  if (info.hasVideo) info.nominalFrameRate = frameRate(ctx->streams[video]);
  return info;
}

QCoro::Task<MediaResult<MediaInfo>> probeAsync(QString path, Options options) {
  // A named future: g++ 12 destroys a capturing lambda twice when it is a
  // temporary inside a co_await expression.
  auto work = QtConcurrent::run([path, options] { return probe(path, options); });
  co_return co_await work;
}

}  // namespace MediaProbe
